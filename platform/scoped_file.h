// A file opened for reading, closed when its holder goes however the reading
// ends. A failed close of a file only read loses nothing, so its answer is
// not asked for; a file written keeps its explicit Close, whose answer counts.
#pragma once

#include "platform/os.h"

namespace os {

class ScopedFile {
 public:
  // Holds `file` (null: none), opened through `system`.
  ScopedFile(Os& system, File* file) : system_(system), file_(file) {}
  ~ScopedFile() {
    if (file_) system_.Close(file_, nullptr);
  }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;

  File* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }

 private:
  Os& system_;
  File* file_;
};

}  // namespace os
