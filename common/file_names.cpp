/*
 * Builds and recognises file names from their bytes alone, without looking at the disk. Each kind
 * of temporary name has a maker and a recogniser that share the constants below. A change of
 * format has to reach both of them and the matching search pattern in the header.
 */
#include "common/file_names.h"

#include <cstdio>
#include <cstring>

#include "platform/os.h"

namespace {
constexpr char kDecoderSuffix[] = ".tmp";
constexpr char kRewritePrefix[] = "~kqv";
constexpr char kRewriteSuffix[] = ".tmp";
}  // namespace

std::string NameKey(const std::string& name) { return os::AsciiUpper(name); }

bool WavCounterpartName(const std::string& name, std::string* wav_name) {
  size_t n = name.size();
  if (n < 2 || os::AsciiUpper(name[n - 2]) != 'X' || os::AsciiUpper(name[n - 1]) != 'A')
    return false;
  *wav_name = name.substr(0, n - 2) + "WAV";
  return true;
}

std::string DecoderTemporaryPath(const std::string& wav_path, uint64_t number) {
  return wav_path + "~" + std::to_string(number) + kDecoderSuffix;
}

bool IsDecoderTemporaryName(const std::string& name) {
  const std::string suffix = kDecoderSuffix;
  size_t tilde = name.rfind('~');
  // Room for ".WAV" before the tilde and at least one digit after it; the length test comes first
  // so that the suffix comparison stays in range. "drum.WAV~0.tmp" just passes: tilde 8, size 14.
  if (tilde == std::string::npos || tilde < 4 || name.size() < tilde + 1 + 1 + suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  for (size_t i = tilde + 1; i < name.size() - suffix.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return os::AsciiUpper(name.substr(tilde - 4, 4)) == ".WAV";
}

std::string RewriteTemporaryName(unsigned number) {
  char name[16];
  // The mask holds %04x to four digits, so 0x10a1f gives "0a1f" and the name takes 13 bytes with
  // its zero.
  std::snprintf(name, sizeof name, "%s%04x%s", kRewritePrefix, number & 0xFFFF, kRewriteSuffix);
  return name;
}

bool IsRewriteTemporaryName(const char* name) {
  const size_t prefix = sizeof kRewritePrefix - 1, suffix = sizeof kRewriteSuffix - 1;
  if (std::strlen(name) != prefix + 4 + suffix) return false;
  if (std::strncmp(name, kRewritePrefix, prefix) != 0) return false;
  for (size_t i = prefix; i < prefix + 4; ++i) {
    // strchr would also find a terminating zero, but the length test above rules one out here.
    if (!std::strchr("0123456789abcdef", name[i])) return false;
  }
  return std::strcmp(name + prefix + 4, kRewriteSuffix) == 0;
}

bool IsSongFileEntry(uint32_t attributes, const std::string& name) {
  return !(attributes & os::kAttrDirectory) && !IsRewriteTemporaryName(name.c_str());
}
