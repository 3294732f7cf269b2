// What the benchmarks share: the median of their runs, the sound they decode
// and the walk's events they keep quiet about.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "xa/testing/xa_encoder.h"

namespace bench {

// The middle run, or the mean of the two in the middle; 0 without runs.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// `seconds` of a stereo 37.8 kHz stream: two tones and a slow sweep, so that
// every filter and many ranges occur.
inline std::string EncodedXa(double seconds, double hz) {
  xa::testing::StreamOptions o;
  std::vector<int16_t> a = xa::testing::Tone(hz, seconds, 2, 37800, 0.4);
  const std::vector<int16_t> b = xa::testing::Tone(hz * 3.7, seconds, 2, 37800, 0.2);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<int16_t>(a[i] + b[i]);
  return xa::testing::WriteXaFile(xa::testing::FileKind::kRaw2352,
                                  xa::testing::EncodeStream(o, a, nullptr));
}

}  // namespace bench
