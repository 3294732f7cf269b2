// decoder_start_bench: what one run of the decoder costs with the console it
// gets from each front end (figures, not a test). For Wine on a display, where
// a console of its own is a window; window_bench.py runs it.
//
//   decoder_start_bench DECODER FOLDER [ROUNDS]
//
// The decoder runs over the song folder FOLDER (its WAV files removed before
// each run) through RunXaDecoder, with the start-up the walk always gives it,
// in rounds that alternate the two cases so that the machine's drift falls on
// both alike:
//   shared: this program's console is inherited, as ksqconv.exe's decoders
//           inherit its console;
//   own:    after FreeConsole, as in the window (a program without a console):
//           each decoder gets a console of its own.
// Printed: the median seconds per run of each and their difference. Run it
// with its output to a pipe or a file: the console it starts with is left.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/path.h"
#include "decode/xa_decoder.h"
#include "platform/os.h"

namespace {

constexpr int kRunsPerRound = 5;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool RemoveWavs(const std::string& folder) {
  PathBuffer pattern;
  if (!pattern.Assign(folder.c_str()) || !JoinPath(pattern, "*.WAV")) return false;
  std::vector<std::string> names;
  os::FindEntry entry;
  std::string err;
  os::FindState* search = os::CurrentOs().FindFirst(pattern.c_str(), &entry, &err);
  for (bool found = search != nullptr; found;
       found = os::CurrentOs().FindNext(search, &entry, &err))
    names.push_back(entry.name);
  if (search) os::CurrentOs().FindClose(search);
  for (const std::string& name : names) {
    PathBuffer path;
    if (!path.Assign(folder.c_str()) || !JoinPath(path, name.c_str()) ||
        !os::CurrentOs().RemoveFile(path.c_str(), &err))
      return false;
  }
  return true;
}

// Seconds of one run, or a negative number when it failed.
double TimedRun(const std::string& folder, const char* short_folder) {
  if (!RemoveWavs(folder)) return -1;
  Reason why;
  const auto started = std::chrono::steady_clock::now();
  const bool ran = RunXaDecoder(short_folder, &why);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  return ran ? took.count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: decoder_start_bench DECODER FOLDER [ROUNDS]\n");
    return 2;
  }
  XaDecoderPath = argv[1];
  const std::string folder = argv[2];
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;
  char short_folder[kPathBufferSize];
  std::string err;
  if (!os::CurrentOs().ShortPath(folder.c_str(), short_folder, sizeof short_folder, &err)) {
    std::fprintf(stderr, "decoder_start_bench: %s\n", err.c_str());
    return 1;
  }
  std::vector<double> shared, own;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < kRunsPerRound; ++i) shared.push_back(TimedRun(folder, short_folder));
    FreeConsole();
    for (int i = 0; i < kRunsPerRound; ++i) own.push_back(TimedRun(folder, short_folder));
    // The next round's shared runs inherit this one.
    AllocConsole();
  }
  if (std::min(*std::min_element(shared.begin(), shared.end()),
               *std::min_element(own.begin(), own.end())) < 0) {
    std::fprintf(stderr, "decoder_start_bench: a decoder run failed\n");
    return 1;
  }
  std::printf("decoder run, console shared:       %6.3f s   (median of %zu)\n", Median(shared),
              shared.size());
  std::printf("decoder run, a console of its own: %6.3f s   (median of %zu)\n", Median(own),
              own.size());
  std::printf("a console of its own costs:        %6.3f s a run\n", Median(own) - Median(shared));
  return 0;
}
