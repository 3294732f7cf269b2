/*
 * Splits a coding-info byte into an AudioFormat, or refuses it with a reason, and renders a format
 * as the short text that messages quote.
 */
#include "xa/sector.h"

namespace xa {

bool ParseCodingInfo(uint8_t coding, AudioFormat* format, std::string* err) {
  // Each two-bit field defines only 0 and 1: 0x15 gives stereo, 18900 Hz, 8-bit, while 0x02 is
  // refused and leaves *format untouched.
  const int stereo = coding & 3, rate = (coding >> 2) & 3, bits = (coding >> 4) & 3;
  if (stereo > 1 || rate > 1 || bits > 1) {
    const char* field = stereo > 1 ? "channel count" : rate > 1 ? "sample rate" : "sample size";
    *err = std::string("reserved ") + field + " in the coding info byte 0x" +
           "0123456789ABCDEF"[coding >> 4] + "0123456789ABCDEF"[coding & 15];
    return false;
  }
  format->channels = stereo ? 2 : 1;
  format->sample_rate = rate ? 18900 : 37800;
  format->bits = bits ? 8 : 4;
  format->emphasis = (coding & 0x40) != 0;
  return true;
}

std::string Describe(const AudioFormat& f) {
  return std::string(f.channels == 2 ? "stereo " : "mono ") + std::to_string(f.sample_rate) +
         " Hz " + std::to_string(f.bits) + "-bit";
}

}  // namespace xa
