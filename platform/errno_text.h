// The system's text for an errno value, safe on any thread: strerror may hand
// out a buffer that another thread's call overwrites.
#pragma once

#include <cstring>
#include <string>

namespace os {
namespace errno_text {

// strerror_r's GNU form returns the text; its POSIX form fills the buffer.
inline std::string From(const char* text, const char*, int) { return text; }
inline std::string From(int failed, const char* buffer, int code) {
  return failed ? "error " + std::to_string(code) : std::string(buffer);
}

}  // namespace errno_text

inline std::string ErrnoText(int code) {
  char buffer[256] = "";
  return errno_text::From(strerror_r(code, buffer, sizeof buffer), buffer, code);
}

}  // namespace os
