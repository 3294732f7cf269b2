#include "convert/song_text.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kCtrlZ = 26;
}  // namespace

bool SongTextReader::Refill() {
  if (done_) return false;
  size_t got = 0;
  if (!os::CurrentOs().Read(file_, buffer_, sizeof buffer_, &got, &error_)) {
    if (error_.empty()) error_ = "read failed";
    done_ = true;
    return false;
  }
  pos_ = 0;
  end_ = got;
  if (got == 0) done_ = true;
  return got > 0;
}

bool SongTextReader::ReadLine(char* line, size_t* length) {
  // Works in spans found by memchr: lines are copied whole where they hold no
  // carriage return or Ctrl-Z, which is most of every song file.
  size_t n = 0;
  while (n < kLineBufferSize - 1) {
    if (pos_ == end_ && !Refill()) break;
    const char* p = buffer_ + pos_;
    size_t avail = std::min(end_ - pos_, kLineBufferSize - 1 - n);
    const char* lf = static_cast<const char*>(std::memchr(p, kLineFeed, avail));
    size_t span = lf ? static_cast<size_t>(lf - p) + 1 : avail;
    const char* cr = static_cast<const char*>(std::memchr(p, kCarriageReturn, span));
    const char* z = static_cast<const char*>(std::memchr(p, kCtrlZ, cr ? cr - p : span));
    const char* stop = z ? z : cr;
    if (!stop) {
      std::memcpy(line + n, p, span);
      n += span;
      pos_ += span;
      if (lf) break;
      continue;
    }
    size_t before = static_cast<size_t>(stop - p);
    std::memcpy(line + n, p, before);
    n += before;
    pos_ += before + 1;
    if (stop == z) {
      done_ = true;
      pos_ = end_;
      break;
    }
  }
  line[n] = '\0';
  *length = n;
  if (failed()) return false;
  return n > 0;
}

bool SongTextWriter::Drain() {
  if (used_ == 0) return true;
  if (!os::CurrentOs().Write(file_, buffer_, used_, &error_)) {
    if (error_.empty()) error_ = "write failed";
    return false;
  }
  used_ = 0;
  return true;
}

bool SongTextWriter::Write(const char* data, size_t size) {
  if (!error_.empty()) return false;
  while (size > 0) {
    const char* lf = static_cast<const char*>(std::memchr(data, kLineFeed, size));
    size_t run = lf ? static_cast<size_t>(lf - data) : size;
    while (run > 0) {
      if (used_ == sizeof buffer_ && !Drain()) return false;
      size_t part = std::min(run, sizeof buffer_ - used_);
      std::memcpy(buffer_ + used_, data, part);
      used_ += part;
      data += part;
      size -= part;
      run -= part;
    }
    if (!lf) break;
    if (used_ + 2 > sizeof buffer_ && !Drain()) return false;
    buffer_[used_++] = kCarriageReturn;
    buffer_[used_++] = kLineFeed;
    ++data;
    --size;
  }
  return true;
}

bool SongTextWriter::Finish() {
  if (!error_.empty() || !Drain()) return false;
  if (!os::CurrentOs().Flush(file_, &error_)) {
    if (error_.empty()) error_ = "flush failed";
    return false;
  }
  return true;
}
