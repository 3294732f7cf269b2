/*
 * Turns file bytes into lines and lines back into file bytes, each way through a 64 KiB buffer.
 * ReadLine copies spans between the remembered positions of the next carriage return and Ctrl-Z,
 * and calls Refill when the buffer is used up. The writer collects bytes until Drain passes them
 * on, so Finish must come last or the rest is never written. In both classes a non-empty error_ is
 * the failure flag.
 */
#include "convert/song_text.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kCtrlZ = 26;
}  // namespace

// Giving end_ for "none" lets ReadLine take the smaller of two positions without a special case.
size_t SongTextReader::Find(char byte) const {
  const void* hit = std::memchr(buffer_ + pos_, byte, end_ - pos_);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - buffer_) : end_;
}

bool SongTextReader::Refill() {
  if (done_) return false;
  size_t got = 0;
  if (!os::CurrentOs().Read(file_, buffer_, sizeof buffer_, &got, &error_)) {
    // failed() looks only at the text, so a failure without a message needs one.
    if (error_.empty()) error_ = "read failed";
    done_ = true;
    return false;
  }
  pos_ = 0;
  end_ = got;
  if (got == 0) done_ = true;
  next_cr_ = Find(kCarriageReturn);
  next_z_ = Find(kCtrlZ);
  return got > 0;
}

bool SongTextReader::ReadLine(char* line, size_t* length) {
  // Lines are copied whole up to the next carriage return or Ctrl-Z, which most
  // song files hold few of or none.
  size_t n = 0;
  while (n < kLineBufferSize - 1) {
    if (pos_ == end_ && !Refill()) break;
    size_t avail = std::min(end_ - pos_, kLineBufferSize - 1 - n);
    const char* p = buffer_ + pos_;
    const char* lf = static_cast<const char*>(std::memchr(p, kLineFeed, avail));
    size_t span = lf ? static_cast<size_t>(lf - p) + 1 : avail;
    size_t stop = std::min(next_cr_, next_z_);
    // No byte to drop lies in this span. For "a\r\nb" the span is 3 and stop is 1, so "a" is
    // copied below, the carriage return skipped, and the next round adds the line feed.
    if (stop >= pos_ + span) {
      std::memcpy(line + n, p, span);
      n += span;
      pos_ += span;
      if (lf) break;
      continue;
    }
    size_t before = stop - pos_;
    std::memcpy(line + n, p, before);
    n += before;
    pos_ = stop + 1;
    // Emptying the buffer and setting done_ makes every later call end; the text before Ctrl-Z is
    // still given.
    if (stop == next_z_) {
      done_ = true;
      pos_ = end_;
      break;
    }
    next_cr_ = Find(kCarriageReturn);
  }
  line[n] = '\0';
  *length = n;
  if (failed()) return false;
  return n > 0;
}

bool SongTextWriter::Drain() {
  if (used_ == 0) return true;
  bool ok = sink_ ? sink_->Put(buffer_, used_, &error_)
                  : os::CurrentOs().Write(file_, buffer_, used_, &error_);
  if (!ok) {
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
    // The pair is stored together, so both bytes need room first.
    if (used_ + 2 > sizeof buffer_ && !Drain()) return false;
    buffer_[used_++] = kCarriageReturn;
    buffer_[used_++] = kLineFeed;
    ++data;
    --size;
  }
  return true;
}

bool SongTextWriter::WriteLine(const char* line, size_t size) {
  if (!error_.empty()) return false;
  // The line feed grows to two bytes, hence size + 1. Lines that do not fit, or lack a line feed,
  // take the general path.
  if (size == 0 || line[size - 1] != kLineFeed || used_ + size + 1 > sizeof buffer_)
    return Write(line, size);
  std::memcpy(buffer_ + used_, line, size - 1);
  used_ += size - 1;
  buffer_[used_++] = kCarriageReturn;
  buffer_[used_++] = kLineFeed;
  return true;
}

bool SongTextWriter::Finish() {
  if (!error_.empty() || !Drain()) return false;
  if (sink_) return true;
  if (!os::CurrentOs().Flush(file_, &error_)) {
    if (error_.empty()) error_ = "flush failed";
    return false;
  }
  return true;
}
