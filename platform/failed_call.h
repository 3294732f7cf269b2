// The line of a failed system call, private to platform/: the call, the path
// it was made on, and the system's own text of the error, laid out alike on
// both systems: "CreateFileA(C:\x\SONG.KSQ): Access is denied. (5)".
#pragma once

#include <string>

#include "platform/os.h"

namespace os {

// The system's text of an error: errno's on POSIX, GetLastError()'s on Windows.
std::string SystemErrorText(unsigned long error);

// Each sets *err, where given, and returns false.
bool Fail(std::string* err, const char* call, const std::string& path, unsigned long error);
// A call on two paths (a rename, a link): "call(from -> to): text".
bool Fail2(std::string* err, const char* call, const char* from, const char* to,
           unsigned long error);
// A failed query: its line, and its code where the caller asked for it.
bool FailQuery(std::string* err, ErrorCode* code, const char* call, const char* path,
               unsigned long error);

}  // namespace os
