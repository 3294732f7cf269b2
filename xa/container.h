// Which kind of XA file a file is, decided from its first bytes (never from its
// size): a RIFF "CDXA" wrapper around raw sectors, raw 2352-byte sectors, or
// 2336-byte sectors. Copies that have lost their subheaders (2048 and 2324
// bytes per sector) and other files are recognised and refused with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace xa {

enum class Container { kRiffCdxa, kRaw2352, kMode2_2336 };

struct Layout {
  Container container = Container::kRaw2352;
  size_t first_sector = 0;      // byte offset of the first sector
  size_t sector_size = 0;       // 2352 or 2336
  size_t subheader_offset = 0;  // in a sector; the audio bytes follow 8 bytes later
};

// How much of a file's start DetectContainer wants to see.
constexpr size_t kDetectBytes = 16384;

// `head` holds the first min(kDetectBytes, file size) bytes. False, with a
// one-line reason naming what the file is, when it cannot be decoded.
bool DetectContainer(const uint8_t* head, size_t size, Layout* layout, std::string* err);

const char* ContainerName(Container container);

}  // namespace xa
