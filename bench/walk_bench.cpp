// The walk over a generated collection of song folders against a floor: a
// minimal program making the same file operations (search, read, rewrite with
// fsync, backup link, rename, decoder start and wait, WAV and XA header check,
// delete) with
// plain POSIX calls. Prints the time per song folder and the ratio.
//
//   walk_bench [SONG_FOLDERS] [DECODER]   (defaults: 2000, /bin/true)
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/walk.h"
#include "app/wording_en.h"
#include "bench/quiet_walk.h"
#include "decode/xa_decoder.h"
#include "tests/support/test_fs.h"
#include "xa/decode_file.h"
#include "xa/testing/xa_encoder.h"

// POSIX leaves this declaration to the program. Floor passes it to posix_spawn, so the decoder
// runs with this process's environment.
extern char** environ;

namespace {

// Two lines end in "XA" and a line feed, which is what Floor looks for; the others must come
// through unchanged. The whole text fits into the single 4096-byte read there.
const char kSong[] =
    "#TITLE bench\n#ARTIST nobody\n#BPM 150\n#WAV01 kick.XA\n#WAV02 snare.XA\n"
    "#BMP01 back.bmp\n#00111:01010101\n#00112:00020002\n";

// Builds the collection from nothing, because a measured pass uses it up: songs are rewritten and
// XA files deleted. The sample sound and its WAV file lie beside the collection, not in it, so
// neither side comes across them.
void Generate(const std::string& coll, int folders) {
  testfs::RemoveTree(coll);
  testfs::MakeFolder(coll);
  // A real XA file of one sector and its WAV file, which the clean-up checks.
  const std::string sound =
      xa::testing::WriteXaFile(xa::testing::FileKind::kRaw2352,
                               xa::testing::EncodeStream({}, std::vector<int16_t>(4032), nullptr));
  testfs::WriteBytes(coll + ".XA", sound);
  xa::StreamReport report;
  std::string err;
  if (!xa::DecodeFile((coll + ".XA").c_str(), (coll + ".WAV").c_str(), &report, &err))
    std::fprintf(stderr, "%s\n", err.c_str());
  const std::string wav = testfs::ReadBytes(coll + ".WAV");
  for (int i = 0; i < folders; ++i) {
    std::string f = coll + "/song" + std::to_string(i);
    testfs::MakeFolder(f);
    testfs::WriteBytes(f + "/song.KSQ", kSong);
    for (const char* name : {"kick", "snare"}) {
      testfs::WriteBytes(f + "/" + name + ".XA", sound);
      // The default decoder, /bin/true, writes no WAV files; without these the clean-up would have
      // nothing to check against and would keep the XA files.
      testfs::WriteBytes(f + "/" + name + ".WAV", wav);  // as if decoded already
    }
  }
  sync();  // so that neither side pays for writing out the generated files
}

bool EndsWith(const char* name, const char* tail) {
  size_t n = std::strlen(name), t = std::strlen(tail);
  // The length test comes first, so that the pointer never lands before the start of the name.
  // Case is ignored.
  return n >= t && strcasecmp(name + n - t, tail) == 0;
}

// The floor: the same job, straight.
void Floor(const std::string& coll, const char* decoder, bool* converted_any) {
  DIR* top = opendir(coll.c_str());
  while (dirent* e = readdir(top)) {
    // Besides hidden folders, the dot test skips "." and "..", which readdir also returns.
    if (e->d_type != DT_DIR || e->d_name[0] == '.') continue;
    std::string folder = coll + "/" + e->d_name;
    DIR* d = opendir(folder.c_str());
    bool converted = false;
    while (dirent* s = readdir(d)) {
      if (!EndsWith(s->d_name, ".KSQ")) continue;
      std::string song = folder + "/" + s->d_name;
      char text[4096];
      int fd = open(song.c_str(), O_RDONLY);
      ssize_t n = read(fd, text, sizeof text);
      close(fd);
      // A song already rewritten has "WAV" and CR LF in these places, so it is passed over. That
      // makes a second pass cheap: no write, no decoder, no clean-up.
      if (n <= 0 || !std::strstr(std::string(text, n).c_str(), "XA\n")) continue;
      std::string out(text, n), temp = folder + "/~tmp";
      // Turns "kick.XA" and its LF into "kick.WAV" with CR LF. The replacement does not contain
      // the searched text, so the loop ends.
      for (size_t p; (p = out.find("XA\n")) != std::string::npos;) out.replace(p, 3, "WAV\r\n");
      fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (write(fd, out.data(), out.size()) < 0) std::perror("write");
      // The new text must be on disk before the rename puts it in the song's place.
      fsync(fd);
      close(fd);
      // song.KSQ gets the backup name song.KS_, which the .KSQ test above does not match.
      std::string backup = song.substr(0, song.size() - 1) + "_";
      // The link has to come before the rename: it gives the old file a second name, so the rename
      // replaces only song.KSQ and the old bytes stay reachable.
      link(song.c_str(), backup.c_str());
      rename(temp.c_str(), song.c_str());
      converted = true;
    }
    closedir(d);
    if (!converted) continue;
    *converted_any = true;
    // No shell is involved, so the decoder receives the asterisk as it stands.
    std::string pattern = folder + "/*.XA";
    const char* argv[] = {decoder, "-d", pattern.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid;
    // Only a result of 0 means that there is a child, and a valid pid, to wait for.
    if (posix_spawn(&pid, decoder, &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
      int status;
      waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    d = opendir(folder.c_str());
    while (dirent* x = readdir(d)) {
      if (!EndsWith(x->d_name, ".XA")) continue;
      std::string xa = folder + "/" + x->d_name;
      std::string wav = xa.substr(0, xa.size() - 2) + "WAV";
      struct stat st;
      // An XA file is kept when its WAV file is missing, empty or not a regular file.
      if (stat(wav.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) continue;
      // The WAV file's header, and the XA file's start and each sector's subheader.
      char head[16384];
      int w = open(wav.c_str(), O_RDONLY);
      bool complete = w >= 0 && pread(w, head, 44, 0) == 44;
      if (w >= 0) close(w);
      int x_fd = open(xa.c_str(), O_RDONLY);
      struct stat xs;
      if (x_fd < 0 || fstat(x_fd, &xs) != 0 || pread(x_fd, head, sizeof head, 0) < 0)
        complete = false;
      // Reads 4 bytes at offset 16 of each 2352-byte sector: 16, 2368, 4720 and so on. For a file
      // of 2352 bytes that is one read, as 2368 + 4 lies past the end. A short read clears the
      // flag, and the XA file stays.
      for (off_t at = 0x10; complete && at + 4 <= xs.st_size; at += 2352)
        complete = pread(x_fd, head, 4, at) == 4;
      if (x_fd >= 0) close(x_fd);
      if (complete) unlink(xa.c_str());
    }
    closedir(d);
  }
  closedir(top);
}

template <typename F>
double Seconds(F f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Each round gives both sides a fresh collection and two timed passes over it: the first does the
// full job, the second finds the songs already converted. The best time of each pass over all
// rounds goes into the table.
int main(int argc, char** argv) {
  int folders = argc > 1 ? std::atoi(argv[1]) : 2000;
  const char* decoder = argc > 2 ? argv[2] : "/bin/true";
  // Has to be set before the first walk, so that both sides are measured with the same decoder.
  XaDecoderPath = decoder;
  testfs::TempDir dir;
  std::string coll = dir / "collection";
  const int kRounds = 3;
  double walk_full = 1e9, floor_full = 1e9, walk_rescan = 1e9, floor_rescan = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // Each side first in turn, so that neither gains from the order.
    for (int side = 0; side < 2; ++side) {
      Generate(coll, folders);
      // The walk goes first in rounds 0 and 2, the floor in round 1.
      if ((side + round) % 2 == 0) {
        bench::QuietWalk events;
        WalkResult result;
        walk_full = std::min(walk_full, Seconds([&] {
                               result = WalkDrop({{true, coll}}, {}, events);
                             }));
        // A walk that skipped work would look fast, so the counts must match what Generate made:
        // for 2000 folders, 2000 songs and 4000 XA files.
        if (result.song_files_converted != folders || result.xa_files_deleted != 2 * folders) {
          std::fprintf(stderr, "the walk did not do the whole job\n");
          return 1;
        }
        // Generate must not run between the two passes, or this one would convert everything
        // again.
        walk_rescan = std::min(walk_rescan, Seconds([&] { WalkDrop({{true, coll}}, {}, events); }));
      } else {
        bool converted = false;
        floor_full = std::min(floor_full, Seconds([&] { Floor(coll, decoder, &converted); }));
        floor_rescan = std::min(floor_rescan, Seconds([&] { Floor(coll, decoder, &converted); }));
      }
    }
  }
  auto row = [&](const char* what, double walk, double floor) {
    // Seconds become microseconds per folder: 0.5 s over 2000 folders prints as 250.0.
    std::printf("%-34s walk %8.1f us/folder   floor %8.1f us/folder   ratio %.2f\n", what,
                walk * 1e6 / folders, floor * 1e6 / folders, walk / floor);
  };
  std::printf("%d song folders, decoder %s, best of %d rounds\n", folders, decoder, kRounds);
  row("convert, decode, clean up:", walk_full, floor_full);
  row("drop again (nothing to convert):", walk_rescan, floor_rescan);
  return 0;
}
