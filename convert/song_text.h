// Song files as text, read and written by our own code so that every platform
// treats the bytes alike:
// - reading drops every carriage return wherever it stands, ends a line after
//   its line feed, stops at the first Ctrl-Z, and yields at most 999 bytes per
//   read (a longer line comes in pieces);
// - writing stores every line feed as a carriage return and a line feed.
#pragma once

#include <cstddef>
#include <string>

#include "platform/os.h"

constexpr size_t kLineBufferSize = 1000;  // one read yields at most 999 bytes

class SongTextReader {
 public:
  // Reads from `file`, which stays the caller's to close.
  explicit SongTextReader(os::File* file) : file_(file) {}

  // Reads the next line into `line` (kLineBufferSize bytes), zero-terminated,
  // with its byte count in *length (zero bytes inside a line are kept). False
  // at the end of the text or on a read error (then failed() is true and the
  // line during which it happened is not given).
  bool ReadLine(char* line, size_t* length);

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool Refill();
  // The position of the next `byte` from pos_ on, end_ when there is none.
  size_t Find(char byte) const;

  os::File* file_;
  char buffer_[65536];
  size_t pos_ = 0;
  size_t end_ = 0;
  // Where the next carriage return and Ctrl-Z stand in the buffer (end_ when
  // none does), each looked for again only once passed.
  size_t next_cr_ = 0;
  size_t next_z_ = 0;
  bool done_ = false;  // end of file, Ctrl-Z or error seen
  std::string error_;
};

// Where a SongTextWriter's bytes go instead of a file (a comparison, say).
class TextSink {
 public:
  virtual ~TextSink() = default;
  // False, with *err set, stops the writer.
  virtual bool Put(const char* data, size_t size, std::string* err) = 0;
};

class SongTextWriter {
 public:
  // Writes to `file`, which stays the caller's to close.
  explicit SongTextWriter(os::File* file) : file_(file) {}
  // Hands the bytes to `sink`; Finish then flushes no file.
  explicit SongTextWriter(TextSink* sink) : sink_(sink) {}

  // False on a write error (then error() says why); later writes do nothing.
  bool Write(const char* data, size_t size);
  // Write for one line as the reader gives it: only its last byte may be a
  // line feed.
  bool WriteLine(const char* line, size_t size);
  // Writes out what is buffered and flushes the file to the disk.
  bool Finish();

  const std::string& error() const { return error_; }

 private:
  bool Drain();

  os::File* file_ = nullptr;
  TextSink* sink_ = nullptr;
  char buffer_[65536];
  size_t used_ = 0;
  std::string error_;
};
