// Windows error codes in messages, for the window layer's own Win32 calls too.
#pragma once

#include <string>

namespace os {
// "error 183 (already exists)": numbers with a short English name, so that
// messages read the same whatever the system's language.
std::string Win32ErrorText(unsigned long code);
}  // namespace os
