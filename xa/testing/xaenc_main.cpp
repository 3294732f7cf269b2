// xaenc: writes an XA file of a test tone with our own encoder, for sample
// collections and hand-made fixtures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xa/testing/xa_encoder.h"

namespace {

const char kUsage[] =
    "usage: xaenc [options] OUT.XA\n"
    "  --tone HZ          sine frequency (default 440; the right channel gets 1.5 x HZ)\n"
    "  --seconds S        length (default 1)\n"
    "  --mono | --stereo  channels (default stereo)\n"
    "  --rate HZ          37800 (default) or 18900\n"
    "  --amplitude A      peak as a fraction of full scale, 0..1 (default 0.5)\n"
    "  --bits N           4 (default) or 8\n"
    "  --container C      raw (2352-byte sectors, default), riff (RIFF CDXA) or 2336\n"
    "  --file N --channel N   the stream's subheader numbers (default 1 and 0)\n";

// The result is main's exit status: 2 for a bad command line, as against 1 when the output cannot
// be written.
int Usage(const char* problem) {
  std::fprintf(stderr, "xaenc: %s\n%s", problem, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  xa::testing::StreamOptions o;
  double hz = 440, seconds = 1, amplitude = 0.5;
  xa::testing::FileKind kind = xa::testing::FileKind::kRaw2352;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Steps `i` past the value so the loop does not read it as an argument of its own. With
    // `--tone` as the last word it returns null, the `&&` fails, no later name matches, and the
    // option ends in the "missing value" branch.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--mono") {
      o.channels = 1;
    } else if (a == "--stereo") {
      o.channels = 2;
    } else if (a == "--tone" && (v = next())) {
      hz = std::atof(v);
    } else if (a == "--seconds" && (v = next())) {
      seconds = std::atof(v);
    } else if (a == "--rate" && (v = next())) {
      o.sample_rate = std::atoi(v);
    } else if (a == "--amplitude" && (v = next())) {
      amplitude = std::atof(v);
    } else if (a == "--bits" && (v = next())) {
      o.bits = std::atoi(v);
    } else if (a == "--file" && (v = next())) {
      o.file = std::atoi(v);
    } else if (a == "--channel" && (v = next())) {
      o.channel = std::atoi(v);
    } else if (a == "--container" && (v = next())) {
      std::string c = v;
      if (c == "raw")
        kind = xa::testing::FileKind::kRaw2352;
      else if (c == "riff")
        kind = xa::testing::FileKind::kRiffCdxa;
      else if (c == "2336")
        kind = xa::testing::FileKind::kMode2_2336;
      else
        return Usage("unknown container");
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage(("unknown option or missing value: " + a).c_str());
    } else if (!out) {
      out = argv[i];
    } else {
      return Usage("more than one output file");
    }
  }
  if (!out) return Usage("no output file");
  // Checked after the loop, so the order of options does not matter. Text without a number reads
  // as 0, which the rate, bits and seconds tests refuse. The file limit of 255 keeps the number
  // within the sector's one-byte field.
  if ((o.sample_rate != 37800 && o.sample_rate != 18900) || (o.bits != 4 && o.bits != 8) ||
      seconds <= 0 || seconds > 36000 || amplitude < 0 || amplitude > 1 || o.file < 0 ||
      o.file > 255 || o.channel < 0 || o.channel > 31)
    return Usage("a value is out of range");

  // The whole file is built in memory before `out` is opened. Tone and EncodeStream must get the
  // same channel count, since the samples are interleaved by it.
  const std::string bytes = xa::testing::WriteXaFile(
      kind, xa::testing::EncodeStream(
                o, xa::testing::Tone(hz, seconds, o.channels, o.sample_rate, amplitude), nullptr));
  std::FILE* f = std::fopen(out, "wb");
  // The order matters: fclose runs only after a full write, and its result counts because buffered
  // bytes may reach the disk only then.
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
    std::fprintf(stderr, "xaenc: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
