// Text for a log line, with every byte that could break the line or steer a
// terminal shown as "<HH>" (two upper-case hex digits): the control bytes
// 0x00..0x1F and 0x7F, and '<' itself, so that the notation reads back
// unambiguously. '<' is no Shift-JIS trail byte and no Windows file name holds
// one; a name from the system is shown byte for byte otherwise, backslashes
// and double-byte characters included.
#pragma once

#include <string>

#include "platform/os.h"

// With `double_byte` (the Windows code page) a Shift-JIS lead byte and the
// trail byte after it pass together unchanged.
std::string ShownText(const std::string& text, bool double_byte);

inline std::string ShownText(const std::string& text) {
  return ShownText(text, os::kSeparator == '\\');
}
