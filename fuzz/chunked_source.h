// The fuzz targets' input as the decoder reads a file: at most `step` bytes
// per read, so that sectors straddle reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "xa/stream_decoder.h"

class ChunkedSource final : public xa::ByteSource {
 public:
  ChunkedSource(const uint8_t* data, size_t size, size_t step)
      : data_(data), size_(size), step_(step) {}
  bool Read(void* buffer, size_t size, size_t* got, std::string*) override {
    *got = std::min(std::min(size, step_), size_ - at_);
    std::copy(data_ + at_, data_ + at_ + *got, static_cast<uint8_t*>(buffer));
    at_ += *got;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_, step_, at_ = 0;
};
