// Windows error codes in messages, for the window layer's own Win32 calls too.
#pragma once

#include <string>

namespace os {
// The system's text of a Windows error code in the user's language and the
// ANSI code page, with the number: "Cannot create a file when that file
// already exists. (183)". Where the system has none, "error 183" with a short
// English name.
std::string Win32ErrorText(unsigned long code);
}  // namespace os
