/*
 * Copies a text byte by byte, escaping what NeedsEscape picks out unless it belongs to a
 * double-byte pair.
 */
#include "common/shown_text.h"

#include "common/path.h"

namespace {

bool IsShiftJisTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '<'; }

}  // namespace

std::string ShownText(const std::string& text, bool double_byte) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A lead byte without a valid trail byte passes alone, and the next byte is judged by itself:
    // 0x83 0x0A gives 0x83 and "<0A>".
    if (double_byte && IsShiftJisLeadByte(c) && i + 1 < text.size() &&
        IsShiftJisTrailByte(static_cast<unsigned char>(text[i + 1]))) {
      shown += text[i];
      shown += text[++i];
    } else if (NeedsEscape(c)) {
      shown += '<';
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
      shown += '>';
    } else {
      shown += text[i];
    }
  }
  return shown;
}
