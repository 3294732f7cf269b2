/*
 * Prepares and judges whole runs of the job for the fault tests. Program paths, environment
 * settings and a collection's folders become an argument list, and the tree a run leaves is judged
 * in two ways. ExpectJobDone checks the effects directly against the tree from before the run,
 * while Unfinished compares with snapshots of completed runs and is therefore only as good as
 * those.
 */
#include "tests/faults/ksqconv_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "cli/command.h"
#include "common/path.h"
#include "platform/os.h"
#include "tests/support/test_fs.h"

namespace faults {
namespace {

std::string BinFolder() {
  const std::string tests = testfs::ProgramFolder();
  return tests.substr(0, tests.rfind(os::kSeparator)) + os::kSeparator + "bin";
}

}  // namespace

std::string ScratchBase() {
#ifdef _WIN32
  return "Z:\\dev\\shm";  // Wine's view of the host's /dev/shm
#else
  return "/dev/shm";
#endif
}

std::string DecoderPath() { return testfs::Join(BinFolder(), KSQ_XA_PROGRAM); }
std::string KsqconvPath() { return testfs::Join(BinFolder(), KSQ_KSQCONV_PROGRAM); }

// A variable set to nothing counts as unset; text that is no number gives 0, not the fallback.
int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

std::vector<std::string> JobsOption() {
  const char* jobs = std::getenv("KSQ_JOBS");
  if (!jobs || !*jobs) return {};
  return {"-j", jobs};
}

std::vector<std::string> JobArguments(const Collection& c, const std::string& decoder) {
  std::vector<std::string> args = JobsOption();
  args.insert(args.end(), {"--delete-xa", "--decoder", decoder});
  args.insert(args.end(), c.dropped.begin(), c.dropped.end());
  return args;
}

void ExpectJobDone(const Collection& c, const promise::Tree& before, const promise::Tree& after) {
  for (const std::string& song : c.convertible) {
    auto now = after.find(song);
    ASSERT_NE(after.end(), now) << song;
    // at() throws for a song missing from `before`, so that snapshot must hold the collection as
    // it was built.
    EXPECT_NE(before.at(song).bytes, now->second.bytes) << song << " not converted";
    std::string backup = song;
    // Only the last letter changes: SONG.KSQ has its backup in SONG.KS_.
    backup.back() = '_';
    EXPECT_TRUE(after.count(backup)) << backup << " missing";
  }
  for (const std::string& xa : c.decodable) {
    EXPECT_FALSE(after.count(xa)) << xa << " not deleted";
    auto wav = after.find(promise::WavNameFor(xa));
    ASSERT_NE(after.end(), wav) << xa << " not decoded";
    EXPECT_EQ(0u, wav->second.bytes.compare(0, 4, "RIFF")) << xa;
  }
}

std::vector<std::string> Unfinished(const Collection& c, const promise::Tree& once,
                                    const promise::Tree& twice, const promise::Tree& actual) {
  auto state = [](const promise::Tree& t, const std::string& path) -> const promise::Entry* {
    auto it = t.find(path);
    return it == t.end() ? nullptr : &it->second;
  };
  auto same = [](const promise::Entry* a, const promise::Entry* b) {
    // Absent on both sides is equal too, so a path that only one of the reference trees lacks may
    // be absent.
    if (!a || !b) return a == b;
    return a->folder == b->folder && a->bytes == b->bytes && a->attributes == b->attributes;
  };
  std::vector<std::string> lines;
  std::vector<std::string> paths;
  for (const promise::Tree* t : {&once, &twice, &actual}) {
    for (const auto& entry : *t) paths.push_back(entry.first);
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  auto behind = [&](const std::string& path) {
    for (const std::string& f : c.behind_the_file) {
      // The separator is part of the comparison, so folder "A" covers "A/x" but not "AB/x".
      if (path == f || path.compare(0, f.size() + 1, f + os::kSeparator) == 0) return true;
    }
    return false;
  };
  // A WAV file beside its XA file that no song file names: a run killed during
  // the decoder may leave it unmade, and no later run has a reason to make it.
  auto unneeded_wav = [&](const std::string& path) {
    const size_t cut = FolderPrefixLength(path.c_str(), os::kSeparator);
    const std::string folder = path.substr(0, cut), name = path.substr(cut);
    // The excuse needs the XA file still there: without S/a.XA, a missing S/a.WAV means lost
    // sound.
    if (name.size() < 4 || name.compare(name.size() - 3, 3, "WAV") != 0 ||
        !state(actual, path.substr(0, path.size() - 3) + "XA"))
      return false;
    // Looks only at song files directly in the same folder. The name is sought as plain bytes, so
    // a.WAV also counts as named where only ba.WAV is, which errs towards reporting.
    for (const auto& [other, e] : actual) {
      if (other.compare(0, cut, folder) == 0 &&
          other.find(os::kSeparator, cut) == std::string::npos &&
          os::WildcardMatch("*.KSQ", other.substr(cut).c_str()) &&
          e.bytes.find(name) != std::string::npos)
        return false;
    }
    return true;
  };
  for (const std::string& path : paths) {
    if (behind(path)) continue;
    // Excuses absence alone; a WAV file that exists with wrong content is still reported below.
    if (!state(actual, path) && unneeded_wav(path)) continue;
    const promise::Entry* a = state(actual, path);
    // Each path may match either reference on its own, so a tree with some folders done once and
    // others twice passes.
    if (same(a, state(once, path)) || same(a, state(twice, path))) continue;
    // An absent path gets here only if both references have it; a present one that neither has is
    // a leftover.
    lines.push_back(path + (!a                                        ? ": missing"
                            : state(once, path) || state(twice, path) ? ": other content"
                                                                      : ": should be gone"));
  }
  return lines;
}

}  // namespace faults
