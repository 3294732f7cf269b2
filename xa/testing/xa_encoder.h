// A small XA ADPCM encoder for tests and fixtures: known PCM in, sectors out in
// every container, together with the PCM that a decoder following the
// PlayStation's rules must give back. The reference decode here is written
// apart from the decoder's own code, straight from the formula.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xa {
namespace testing {

struct StreamOptions {
  int channels = 2;
  int sample_rate = 37800;
  int bits = 4;
  bool emphasis = false;
  int file = 1;
  int channel = 0;
};

struct Sector {
  uint8_t file = 1, channel = 0, submode = 0x64, coding = 0;
  uint8_t audio[2304] = {};  // 18 sound groups (or any payload for non-audio sectors)
};

// The coding info byte for `options`.
uint8_t CodingInfo(const StreamOptions& options);

// Encodes interleaved PCM (padded with silence to whole sectors) into audio
// sectors of one stream; the last one carries the end-of-file bits. Appends the
// samples the stream decodes to onto *decoded when given.
std::vector<Sector> EncodeStream(const StreamOptions& options, const std::vector<int16_t>& pcm,
                                 std::vector<int16_t>* decoded);

// Reference decode of sectors of one stream, by the same rules.
std::vector<int16_t> ReferenceDecode(const StreamOptions& options,
                                     const std::vector<Sector>& sectors);

// A sector no player plays: data (submode 0x08), or a filler of channel 0xFF.
Sector DataSector();
Sector FillerSector();

enum class FileKind { kRaw2352, kRiffCdxa, kMode2_2336, kIso2048, kForm2_2324 };

// The sectors as a file of `kind`; raw sectors get sync, address and EDC.
std::string WriteXaFile(FileKind kind, const std::vector<Sector>& sectors);

// Interleaved test signal: a sine of `hz` on the left (or only) channel and
// one of 1.5 * hz on the right, at `amplitude` of full scale.
std::vector<int16_t> Tone(double hz, double seconds, int channels, int sample_rate,
                          double amplitude);

}  // namespace testing
}  // namespace xa
