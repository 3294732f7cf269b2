// The one place that includes <windows.h> for the layer, with its settings.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace os {
// "error 183 (already exists)": numbers with a short English name, so that
// messages read the same whatever the system's language.
std::string Win32ErrorText(unsigned long code);
}  // namespace os
