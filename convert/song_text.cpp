#include "convert/song_text.h"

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
  size_t n = 0;
  for (;;) {
    if (pos_ == end_ && !Refill()) break;
    char c = buffer_[pos_++];
    if (c == kCarriageReturn) continue;
    if (c == kCtrlZ) {
      done_ = true;
      pos_ = end_;
      break;
    }
    line[n++] = c;
    if (c == kLineFeed || n == kLineBufferSize - 1) break;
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
  for (size_t i = 0; i < size; ++i) {
    // Room for a carriage return and line feed pair.
    if (used_ + 2 > sizeof buffer_ && !Drain()) return false;
    if (data[i] == kLineFeed) buffer_[used_++] = kCarriageReturn;
    buffer_[used_++] = data[i];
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
