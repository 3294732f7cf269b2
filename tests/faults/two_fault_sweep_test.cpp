// Two failures in one run: the rewrite of one song file, its restore and the
// removal of a spare backup copy run once for every pair of injected failures
// (the nth and the mth call of any kind, n < m, m up to the last call the run
// with the nth failure alone makes, so that the second failure lands mostly in
// what undoes the first). A run that reports success must have kept the whole
// promise; a run that reports failure must leave the song file as it was, or a
// state from which the rest of the tool (the next conversion, and the undo)
// arrives at the promised end without loss.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/wording_en.h"
#include "common/reason.h"
#include "convert/song_restore.h"
#include "convert/song_rewrite.h"
#include "convert/song_scan.h"
#include "platform/fault_os.h"
#include "platform/os.h"
#ifndef _WIN32
#include "tests/faults/exfat_volume.h"
#endif
#include "tests/faults/ksqconv_run.h"
#include "tests/support/promise.h"
#include "tests/support/song_model.h"
#include "tests/support/test_fs.h"

namespace {

const char kSong[] = "SONG.KSQ";
const char kBackup[] = "SONG.KS_";
const std::string kText = "#TITLE pair\r\n#WAV01 drum.XA\r\n#WAV02 snare.xa\n#BPM 120\n";

// Where the folder lies and whether hard links are refused there.
struct Volume {
  const char* name;
  std::string base;  // "" for the scratch folder
  bool refuses_links;
};

// The state a run starts from.
enum class Start {
  kFresh,      // the song file alone
  kAfterLink,  // a conversion was killed once it had linked the backup copy
  kAfterCopy,  // ... once it had copied it, before the copy got its attributes
};

struct Case {
  const char* name;
  bool read_only;
  Start start;
};

// Every `fallback`th pair where runs are slow; KSQ_SWEEP_STRIDE=1 takes all.
int Stride(int fallback) {
  const char* stride = std::getenv("KSQ_SWEEP_STRIDE");
  return stride && *stride ? std::max(1, std::atoi(stride)) : fallback;
}

#ifdef _WIN32
// Wine's file calls are slow: a sample of the pairs there.
const int kStride = Stride(2);
#else
const int kStride = Stride(1);
#endif

// What one run under faults did.
struct Outcome {
  int calls = 0;     // system calls made
  int failures = 0;  // injected failures that happened
};

// A sweep's figures, printed at its end.
struct Figures {
  int calls = 0;      // in a run without faults
  int singles = 0;    // runs with one failure
  int pairs = 0;      // runs with two
  int all_pairs = 0;  // pairs there are (more than run where sampled)
  int left = 0;       // failed runs that left a state for the rest of the tool
  std::vector<std::string> violations;
};

// Runs `attempt(n, m, &figures)` without faults, for every single n and
// every pair n < m (every `stride`th pair; none with 0), and prints the
// figures.
void Sweep(const std::string& what, int stride,
           const std::function<Outcome(int, int, Figures*)>& attempt) {
  Figures f;
  const Outcome clean = attempt(0, 0, &f);
  ASSERT_EQ(0, clean.failures);
  f.calls = clean.calls;
  for (int n = 1;; ++n) {
    const Outcome single = attempt(n, 0, &f);
    if (single.failures == 0) break;  // the run ended before its nth call
    ++f.singles;
    for (int m = n + 1; m <= single.calls; ++m) {
      const bool sampled = stride > 0 && f.all_pairs % stride == 0;
      ++f.all_pairs;
      if (!sampled) continue;
      ++f.pairs;
      const Outcome pair = attempt(n, m, &f);
      // The runs are alike up to the mth call: it is made, and fails.
      if (pair.failures != 2)
        f.violations.push_back(std::to_string(n) + "," + std::to_string(m) +
                               ": the second failure did not happen");
    }
    if (f.violations.size() > 40) break;
  }
  // The nth call is the same in every run that fails it: each one of a clean
  // run's calls failed once.
  EXPECT_GT(f.calls, 2) << what;
  EXPECT_EQ(f.calls, f.singles) << what;
  EXPECT_EQ(std::vector<std::string>{}, f.violations) << what;
  std::printf(
      "two-fault sweep (%s): %d calls in a clean run, %d single failures, %d pairs run of %d, "
      "%d failed runs left work for a later run, %zu violations\n",
      what.c_str(), f.calls, f.singles, f.pairs, f.all_pairs, f.left, f.violations.size());
}

// "n,m (kind, kind)" for a violation's line.
std::string Where(int n, int m, const os::FaultOs& faults) {
  std::string where = std::to_string(n);
  if (m) where += "," + std::to_string(m);
  if (faults.failures() == 0) return where;
  where += " (" + std::string(os::CallKindName(faults.first_failed()));
  if (faults.failures() > 1) where += ", " + std::string(os::CallKindName(faults.last_failed()));
  return where + ")";
}

void Add(std::vector<std::string>* to, const std::string& where,
         const std::vector<std::string>& lines) {
  for (const std::string& line : lines) to->push_back(where + ": " + line);
}

// The song file of a case, and what a killed conversion left beside it.
void MakeSong(const std::string& folder, const Case& c) {
  const std::string song = testfs::Join(folder, kSong), backup = testfs::Join(folder, kBackup);
  testfs::WriteBytes(song, kText);
  testfs::WriteBytes(testfs::Join(folder, "drum.XA"), "XA sound");
  testfs::WriteBytes(testfs::Join(folder, "OLDER.KS_"), "an older backup copy\r\n");
  if (c.read_only) testfs::SetReadOnly(song, true);
  if (c.start == Start::kAfterLink) {
    bool unsupported = false;
    ASSERT_TRUE(os::SystemOs().HardLink(song.c_str(), backup.c_str(), &unsupported, nullptr));
  } else if (c.start == Start::kAfterCopy) {
    testfs::WriteBytes(backup, kText);
  }
}

// A FaultOs over the volume, failing the nth and mth calls.
class VolumeOs {
 public:
  VolumeOs(const Volume& v, int n, int m) : faults_(os::SystemOs()), scope_(faults_) {
    faults_.RefuseHardLinks(v.refuses_links);
    faults_.FailTwoOfAny(n, m);
  }
  os::FaultOs& faults() { return faults_; }

 private:
  os::FaultOs faults_;
  os::ScopedOs scope_;
};

// The rest of the tool after a failed conversion, fault-free: the next run
// removes our leftovers and converts the song file if it still names XA
// files; the promise must then hold as after one run without faults over
// the folder as it was before any conversion (`original`).
std::vector<std::string> NextRun(const Volume& v, const std::string& folder,
                                 const promise::Tree& original) {
  std::vector<std::string> lines;
  const std::string song = testfs::Join(folder, kSong);
  {
    VolumeOs clean(v, 0, 0);
    std::vector<FileReason> stuck;
    RemoveRewriteLeftovers(folder.c_str(), &stuck);
    Reason why;
    std::string scan_err;
    SongNames names;
    if (SongUsesXa(song.c_str(), &scan_err, &names) && !ConvertSongFile(song.c_str(), &why))
      lines.push_back("the next run could not convert it: " + ReasonText(why));
  }
  const promise::Tree after = promise::Snapshot(folder);
  for (const std::string& line : promise::Check(original, after))
    lines.push_back("after the next run: " + line);
  if (testfs::ReadBytes(song) != model::Rewrite(kText, nullptr))
    lines.push_back("after the next run: not converted");
  return lines;
}

// The undo after a failed conversion, fault-free, as it treats a song file: a
// spare backup copy goes, a conversion goes back; then the folder must be as
// it was before the conversion (`original`).
std::vector<std::string> UndoAfter(const Volume& v, const std::string& folder,
                                   const promise::Tree& original) {
  std::vector<std::string> lines;
  const std::string song = testfs::Join(folder, kSong), backup = testfs::Join(folder, kBackup);
  {
    VolumeOs clean(v, 0, 0);
    std::vector<FileReason> stuck;
    RemoveRewriteLeftovers(folder.c_str(), &stuck);
    if (testfs::Exists(backup)) {
      bool spare = os::CurrentOs().SameFile(song.c_str(), backup.c_str()), converted = false;
      std::string err;
      Reason why;
      if (!spare) IsCopyOf(song.c_str(), backup.c_str(), &spare, &err);
      if (!spare) IsConversionOf(song.c_str(), backup.c_str(), &converted, &err);
      if (spare && !RemoveSpareBackup(song.c_str(), backup.c_str(), &why))
        lines.push_back("the undo could not remove the spare backup copy: " + ReasonText(why));
      else if (converted && !RestoreSongFile(song.c_str(), backup.c_str(), &why))
        lines.push_back("the undo could not restore it: " + ReasonText(why));
      else if (!spare && !converted)
        lines.push_back("the undo finds neither a conversion nor a spare backup copy " + err);
    }
  }
  for (const std::string& line : promise::Differences(original, promise::Snapshot(folder)))
    lines.push_back("after the undo: " + line);
  return lines;
}

// One conversion under two failures, judged.
Outcome ConvertOnce(const Volume& v, const Case& c, int n, int m, Figures* f) {
  Outcome o;
  // The run, made again where a second look at what it left is needed.
  auto run = [&](const std::string& folder, bool* converted, Reason* why) {
    MakeSong(folder, c);
    VolumeOs volume(v, n, m);
    *converted = ConvertSongFile(testfs::Join(folder, kSong).c_str(), why);
    o.calls = volume.faults().total_calls();
    o.failures = volume.faults().failures();
    return Where(n, m, volume.faults());
  };
  testfs::TempDir dir(v.base.empty() ? faults::ScratchBase() : v.base);
  const std::string folder = dir / "f";
  testfs::MakeFolder(folder);
  testfs::MakeFolder(dir / "before");
  MakeSong(dir / "before", c);
  const promise::Tree before = promise::Snapshot(dir / "before");
  promise::Tree original = before;  // before any conversion began
  if (c.start != Start::kFresh) original.erase(kBackup);
  bool converted = false;
  Reason why;
  const std::string where = run(folder, &converted, &why);
  const promise::Tree after = promise::Snapshot(folder);
  std::vector<std::string>& out = f->violations;
  if (converted) {
    Add(&out, where, promise::Check(original, after));
    if (after.at(kSong).bytes != model::Rewrite(kText, nullptr))
      out.push_back(where + ": reported success, but the song file is not converted");
    return o;
  }
  if (why.empty()) out.push_back(where + ": failed without a reason");
  if (promise::Differences(before, after).empty()) return o;
  ++f->left;
  Add(&out, where, NextRun(v, folder, original));
  testfs::TempDir again(v.base.empty() ? faults::ScratchBase() : v.base);
  testfs::MakeFolder(again / "f");
  run(again / "f", &converted, &why);
  Add(&out, where, UndoAfter(v, again / "f", original));
  return o;
}

std::vector<Volume> Volumes() {
  return {{"hard links", "", false}, {"hard links refused", "", true}};
}

const Case kRewriteCases[] = {
    {"song file", false, Start::kFresh},
    {"read-only song file", true, Start::kFresh},
    {"after a killed run's copy", false, Start::kAfterCopy},
    {"read-only, after a killed run's copy", true, Start::kAfterCopy},
    {"after a killed run's link", false, Start::kAfterLink},
    {"read-only, after a killed run's link", true, Start::kAfterLink},
};

// Whether Windows must lend the read-only attribute of a song file that has a
// second name: the backup copy path, linked by a killed run (this version
// links no song file that must lend it: it copies those). The attribute is
// then nowhere on the disk for one step, and two failures (the step and the
// giving back) lose it; the call says so (kSongLostReadOnly and its like).
// Such a case runs its single failures only.
bool LendsASharedAttribute(const Case& c) {
  return c.read_only && c.start == Start::kAfterLink && os::SystemOs().ReplaceRefusesReadOnly();
}

void SweepRewrite(const Volume& v) {
  for (const Case& c : kRewriteCases) {
    // A volume without hard links holds no link a killed run made.
    if (v.refuses_links && c.start == Start::kAfterLink) continue;
    Sweep(std::string("rewrite, ") + c.name + ", " + v.name, LendsASharedAttribute(c) ? 0 : kStride,
          [&](int n, int m, Figures* f) { return ConvertOnce(v, c, n, m, f); });
  }
}

TEST(TwoFaultSweep, RewriteReportsSuccessOnlyWhenConvertedWithItsExactBackup) {
  for (const Volume& v : Volumes()) SweepRewrite(v);
}

#ifndef _WIN32
// A real exFAT volume: no hard links, and no rename that refuses to replace.
TEST(TwoFaultSweep, OnAnExfatVolumeTheRewriteKeepsItsWord) {
  faults::ExfatVolume exfat;
  if (!exfat.mounted()) GTEST_SKIP() << "no exFAT volume here: " << exfat.why_not();
  const Volume v{"exFAT", exfat.path(), false};
  for (const Case& c : {kRewriteCases[0], kRewriteCases[2]})
    Sweep(std::string("rewrite, ") + c.name + ", " + v.name, kStride,
          [&](int n, int m, Figures* f) { return ConvertOnce(v, c, n, m, f); });
}
#endif

// What the folder holds with the song file alone: where the undo ends.
promise::Tree Original(const Case& c) {
  testfs::TempDir plain(faults::ScratchBase());
  MakeSong(plain.path(), {c.name, c.read_only, Start::kFresh});
  return promise::Snapshot(plain.path());
}

// One restore under two failures, judged: `make` builds the state it starts
// from in an empty folder; `undo` is what the undo does there.
Outcome UndoOnce(const Volume& v, const Case& c, int n, int m, Figures* f,
                 const std::function<void(const std::string&)>& make,
                 const std::function<bool(const std::string&, Reason*, std::string*)>& undo) {
  Outcome o;
  testfs::TempDir dir(faults::ScratchBase());
  const std::string folder = dir / "f";
  testfs::MakeFolder(folder);
  make(folder);
  const promise::Tree start = promise::Snapshot(folder), original = Original(c);
  std::vector<std::string>& out = f->violations;
  bool done;
  Reason why;
  std::string where, mistaken;
  {
    VolumeOs volume(v, n, m);
    done = undo(folder, &why, &mistaken);
    o.calls = volume.faults().total_calls();
    o.failures = volume.faults().failures();
    where = Where(n, m, volume.faults());
  }
  if (!mistaken.empty()) out.push_back(where + ": " + mistaken);
  const promise::Tree after = promise::Snapshot(folder);
  if (done) {
    Add(&out, where, promise::Differences(original, after));
    return o;
  }
  if (why.empty()) out.push_back(where + ": failed without a reason");
  if (promise::Differences(start, after).empty()) return o;
  ++f->left;
  // A later undo must put the original back all the same.
  {
    VolumeOs clean(v, 0, 0);
    if (!undo(folder, &why, &mistaken))
      out.push_back(where + ": a later undo failed: " + ReasonText(why));
  }
  Add(&out, where + ", after a later undo",
      promise::Differences(original, promise::Snapshot(folder)));
  return o;
}

// The undo of a converted song file: it must be the conversion of its backup
// copy, which then takes its place.
bool RestoreSong(const std::string& folder, Reason* why, std::string* mistaken) {
  const std::string song = testfs::Join(folder, kSong), backup = testfs::Join(folder, kBackup);
  if (!testfs::Exists(backup)) return true;  // gone already: nothing is left to undo
  bool same = false;
  std::string err;
  if (!IsConversionOf(song.c_str(), backup.c_str(), &same, &err)) {
    *why = Reason::System(err);
    return false;
  }
  // A failed call is no answer: only a real difference says "not the conversion".
  if (!same) *mistaken = "a failed call taken for a difference";
  return same && RestoreSongFile(song.c_str(), backup.c_str(), why);
}

// The undo of what a killed conversion left: a backup copy that is the song
// file itself or holds its bytes goes.
bool RemoveSpare(const std::string& folder, Reason* why, std::string* mistaken) {
  const std::string song = testfs::Join(folder, kSong), backup = testfs::Join(folder, kBackup);
  if (!testfs::Exists(backup)) return true;  // gone already: nothing is left to undo
  bool same = os::CurrentOs().SameFile(song.c_str(), backup.c_str());
  std::string err;
  if (!same && !IsCopyOf(song.c_str(), backup.c_str(), &same, &err)) {
    *why = Reason::System(err);
    return false;
  }
  if (!same) *mistaken = "a failed call taken for a difference";
  return same && RemoveSpareBackup(song.c_str(), backup.c_str(), why);
}

// A converted song file, read-only since the conversion where the case is
// (Windows makes the new file ordinary).
void MakeConverted(const Volume& v, const Case& c, const std::string& folder) {
  MakeSong(folder, c);
  const std::string song = testfs::Join(folder, kSong);
  VolumeOs clean(v, 0, 0);
  Reason why;
  ASSERT_TRUE(ConvertSongFile(song.c_str(), &why)) << ReasonText(why);
  if (c.read_only) testfs::SetReadOnly(song, true);
}

TEST(TwoFaultSweep, RestoreReportsSuccessOnlyWhenTheOriginalIsBack) {
  for (const Volume& v : Volumes()) {
    for (const Case& c : {kRewriteCases[0], kRewriteCases[1]}) {
      Sweep(std::string("restore, ") + c.name + ", " + v.name, kStride,
            [&](int n, int m, Figures* f) {
              return UndoOnce(
                  v, c, n, m, f, [&](const std::string& folder) { MakeConverted(v, c, folder); },
                  RestoreSong);
            });
    }
  }
}

// What a conversion killed before the new content took the song file's place
// leaves, and that the undo takes away.
struct Spare {
  const char* name;
  bool read_only;
  Start start;
  // Windows: the song file had lent its read-only attribute to the replacing
  // step when the run was cut short; the copy holds it.
  bool lent;
};

TEST(TwoFaultSweep, SpareBackupRemovalReportsSuccessOnlyWhenTheSongFileIsAsItWas) {
  const Spare spares[] = {
      {"spare link", false, Start::kAfterLink, false},
      {"read-only spare link", true, Start::kAfterLink, false},
      {"spare copy", false, Start::kAfterCopy, false},
      {"read-only spare copy", true, Start::kAfterCopy, false},
      {"spare copy holding the lent read-only attribute", true, Start::kAfterCopy, true},
  };
  const Volume v = Volumes()[0];
  const bool lends = os::SystemOs().ReplaceRefusesReadOnly();
  for (const Spare& s : spares) {
    if (s.lent && !lends) continue;
    // Windows deletes no name of a read-only file, and a second name shares
    // the attribute with the song file: it is lent, and a single failure of
    // the giving back loses it (reported: kSpareLostReadOnly; see the
    // single-fault test of RemoveSpareBackup).
    if (lends && s.read_only && s.start == Start::kAfterLink) continue;
    const Case c{s.name, s.read_only, s.start};
    auto make = [&](const std::string& folder) {
      MakeSong(folder, c);
      const std::string backup = testfs::Join(folder, kBackup);
      if (s.start == Start::kAfterCopy && s.read_only) testfs::SetReadOnly(backup, true);
      if (s.lent) testfs::SetReadOnly(testfs::Join(folder, kSong), false);
    };
    Sweep(std::string("spare removal, ") + s.name, kStride,
          [&](int n, int m, Figures* f) { return UndoOnce(v, c, n, m, f, make, RemoveSpare); });
  }
}

}  // namespace
