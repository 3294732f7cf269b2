// The window layer's exceptions. The program's own code throws none; the layer
// throws Exception when the system refuses something (a window, a tree node, a
// form resource it cannot read), and the application shows it in the exception
// dialog wherever it stops. EAbort ends a handler silently.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  const char* Message() const { return what(); }
};

class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};
