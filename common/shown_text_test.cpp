#include "common/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ShownCase {
  std::string text;
  bool double_byte;
  std::string shown;
};

TEST(ShownText, NoByteOfANameCanBreakTheLine) {
  using namespace std::string_literals;
  const ShownCase cases[] = {
      {"x\n  FAKE-CONVERTED.KSQ", false, "x<0A>  FAKE-CONVERTED.KSQ"},
      {"x\n  FAKE-CONVERTED.KSQ", true, "x<0A>  FAKE-CONVERTED.KSQ"},
      {"a\rb\tc\x1b[2Jd", false, "a<0D>b<09>c<1B>[2Jd"},
      {"\x7f\x01\x1f"s, false, "<7F><01><1F>"},
      {"nul\0byte"s, false, "nul<00>byte"},
      // '<' is the escape's own mark: shown escaped, the text reads back.
      {"<0A>.KSQ", false, "<3C>0A>.KSQ"},
      {"a>b", false, "a>b"},
      // Backslashes are separators (and on Windows trail bytes): unchanged.
      {"C:\\songs\\a\\b.KSQ", true, "C:\\songs\\a\\b.KSQ"},
      {"C:\\songs\\a\\b.KSQ", false, "C:\\songs\\a\\b.KSQ"},
      // Shift-JIS pairs pass, trail bytes 0x40..0xFC: 0x5C and 0x7C among them.
      {"\x83\x5c\x95\x7c\x81\x40\xfc\xfc.KSQ", true, "\x83\x5c\x95\x7c\x81\x40\xfc\xfc.KSQ"},
      {"\x88\xa2\xe0\x40", true, "\x88\xa2\xe0\x40"},
      // A lead byte before a control byte is no pair: the control byte is shown.
      {"\x83\n", true, "\x83<0A>"},
      {"\x83", true, "\x83"},
      // 0x7F is no trail byte.
      {"\x83\x7f", true, "\x83<7F>"},
      // UTF-8 passes byte for byte.
      {"\xe6\x9b\xb2/\xc3\xa9.KSQ", false, "\xe6\x9b\xb2/\xc3\xa9.KSQ"},
      {"\xe3\x81\x82\x7f", false, "\xe3\x81\x82<7F>"},
      {"", false, ""},
  };
  for (const ShownCase& c : cases)
    EXPECT_EQ(c.shown, ShownText(c.text, c.double_byte)) << c.text << " " << c.double_byte;
}

}  // namespace
