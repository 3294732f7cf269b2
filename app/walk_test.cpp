#include "app/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/wording_en.h"
#include "decode/xa_decoder.h"
#include "platform/fault_os.h"
#include "platform/os.h"
#include "tests/support/fake_decoder.h"
#include "tests/support/promise.h"
#include "tests/support/test_fs.h"
#include "xa/decode_file.h"
#include "xa/testing/xa_encoder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

KSQ_FAKE_DECODER_HOOK;

namespace {

using testfs::Join;

bool IsLink(const std::string& path) {
#ifdef _WIN32
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
#else
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
#endif
}

// A symbolic link at `link` to `target` (relative to the link's folder).
// False when none can be made (Wine 8 reports success and makes nothing).
bool MakeLink(const std::string& target, const std::string& link, bool folder) {
#ifdef _WIN32
  DWORD flags = folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  return CreateSymbolicLinkA(link.c_str(), target.c_str(), flags) != 0 && IsLink(link);
#else
  (void)folder;
  return symlink(target.c_str(), link.c_str()) == 0;
#endif
}

// Makes `name` in `folder` beside a file whose name differs from it only in
// letter case. The Windows build cannot do that itself (the system opens the
// other file); under Wine the rename is made by the Unix side. False where no
// such twin can be made (a Windows volume, a volume that ignores case).
bool MakeCaseTwin(const std::string& folder, const std::string& name, const std::string& bytes) {
#ifdef _WIN32
  using UnixName = char*(CDECL*)(const WCHAR*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  const std::string staged = Join(folder, "twin.tmp");
  testfs::WriteBytes(staged, bytes);
  auto unix_path = [&](const std::string& path) {
    WCHAR wide[MAX_PATH];
    if (!unix_name || !MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH))
      return std::string();
    char* text = unix_name(wide);
    std::string out = text ? text : "";
    if (text) HeapFree(GetProcessHeap(), 0, text);
    return out;
  };
  const std::string from = unix_path(staged), to_folder = unix_path(folder);
  std::string command = "/bin/mv " + from + " " + to_folder + "/" + name;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!from.empty() && !to_folder.empty() &&
      CreateProcessA("Z:\\bin\\mv", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  for (int i = 0; i < 50; ++i) {
    const std::vector<std::string> listed = testfs::List(folder);
    if (std::find(listed.begin(), listed.end(), name) != listed.end()) return true;
    Sleep(20);
  }
  DeleteFileA(staged.c_str());
  return false;
#else
  testfs::WriteBytes(Join(folder, name), bytes);
  const std::vector<std::string> listed = testfs::List(folder);
  return std::count_if(listed.begin(), listed.end(), [&](const std::string& n) {
           return os::AsciiUpper(n) == os::AsciiUpper(name);
         }) > 1;
#endif
}

const char kXaSong[] = "#TITLE test\n#WAV01 drum.XA\n";
const char kWavSong[] = "#TITLE test\n#WAV01 drum.WAV\n";

// A real XA file of `seconds`, so that the clean-up can check its WAV file;
// `streams` interleaved on channels 0, 1, ...
std::string XaBytes(double seconds = 0.05, int streams = 1, double hz = 500) {
  std::vector<std::vector<xa::testing::Sector>> each;
  for (int c = 0; c < streams; ++c) {
    xa::testing::StreamOptions o;
    o.channel = c;
    each.push_back(
        xa::testing::EncodeStream(o, xa::testing::Tone(hz, seconds, 2, 37800, 0.5), nullptr));
  }
  std::vector<xa::testing::Sector> sectors;
  for (size_t i = 0; i < each[0].size(); ++i)
    for (const auto& stream : each) sectors.push_back(stream[i]);
  return xa::testing::WriteXaFile(xa::testing::FileKind::kRaw2352, sectors);
}

using fakedecoder::DecodedWav;

// Whether `why` is there and says `problem` about `subject`.
::testing::AssertionResult Says(const Reason* why, Problem problem, Subject subject) {
  if (!why) return ::testing::AssertionFailure() << "no reason";
  if (why->problem != problem || why->subject != subject)
    return ::testing::AssertionFailure() << "the reason says: " << ReasonText(*why);
  return ::testing::AssertionSuccess();
}

// Everything the walk tells, one line per event.
class Recorder : public WalkEvents {
 public:
  bool clean_up = false;
  std::vector<std::string> log;
  // Run when the walk asks whether to clean up: after the decoder, before the clean-up.
  std::function<void()> before_clean_up;

  void CollectionFolder(const char* path) override { log.push_back(std::string("root ") + path); }
  void SongFile(const char* path) override { log.push_back(std::string("song ") + path); }
  void SongFileFailed(const char* path, const Reason& reason) override {
    log.push_back(std::string("failed ") + path + ": " + ReasonText(reason));
    failures.push_back({path, reason});
  }
  void Note(const WalkNote& note) override {
    log.push_back("note " + NoteText(note));
    notes.push_back(note);
  }
  void Message(UserMessage message, const char* item_path) override {
    log.push_back(std::string(message == UserMessage::kNoName ? "no-name " : "not-a-folder ") +
                  item_path);
  }
  bool CleanUpWanted() override {
    if (before_clean_up) before_clean_up();
    return clean_up;
  }
  void DecoderStarted(const char* folder) override {
    log.push_back(std::string("decoder ") + folder);
  }
  // The progress calls, kept apart from the log.
  std::vector<std::string> song_folders;
  std::function<bool()> stop_wanted;
  bool StopWanted() override { return stop_wanted && stop_wanted(); }
  void SongFolderStarted(const char* folder) override {
    song_folders.push_back(std::string("start ") + folder);
  }
  void SongFolderEnded(const char* folder) override {
    song_folders.push_back(std::string("end ") + folder);
  }

  // The notes and failed song files as the walk gave them, beside their lines.
  std::vector<WalkNote> notes;
  std::vector<std::pair<std::string, Reason>> failures;
  void Clear() {
    log.clear();
    notes.clear();
    failures.clear();
  }
  // The notes of `kind` about `path`.
  std::vector<WalkNote> NotesOf(NoteKind kind, const std::string& path) const {
    std::vector<WalkNote> out;
    for (const WalkNote& n : notes)
      if (n.kind == kind && n.path == path) out.push_back(n);
    return out;
  }
  // The reason a note of `kind` about `path` gives `file`; null where none names it.
  const Reason* FileWhy(NoteKind kind, const std::string& path, const std::string& file) const {
    for (const WalkNote& n : notes) {
      if (n.kind != kind || n.path != path) continue;
      for (const FileReason& f : n.files)
        if (f.name == file) return &f.why;
    }
    return nullptr;
  }
  // Why the song file at `path` failed; null where it did not.
  const Reason* FailureOf(const std::string& path) const {
    for (const auto& f : failures)
      if (f.first == path) return &f.second;
    return nullptr;
  }

  std::vector<std::string> Lines(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& l : log)
      if (l.compare(0, kind.size() + 1, kind + " ") == 0) out.push_back(l.substr(kind.size() + 1));
    return out;
  }
};

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XaDecoderPath = fakedecoder::Program();
    record_ = Join(scratch_.path(), "runs.txt");
    fakedecoder::Arm({record_, 0, true, ""});
    top_ = dir_.path();
  }
  void TearDown() override { fakedecoder::Disarm(); }

  // A song folder `folder` holding one song file naming drum.XA, and drum.XA.
  std::string SongFolder(const std::string& folder, const std::string& song = "SONG.KSQ") {
    if (!testfs::IsFolder(folder)) testfs::MakeFolder(folder);
    testfs::WriteBytes(Join(folder, song), kXaSong);
    testfs::WriteBytes(Join(folder, "drum.XA"), XaBytes());
    return Join(folder, song);
  }
  std::string Folder(const std::string& path) {
    testfs::MakeFolder(path);
    return path;
  }
  WalkResult Drop(std::vector<std::string> paths, const WalkOptions& options = {}) {
    std::vector<DroppedItem> items;
    for (const std::string& p : paths) items.push_back({true, p});
    return WalkDrop(items, options, events_);
  }
  // A dry run over `coll`, then the run itself: the result of each and what
  // each told of as failed, sorted. The run's own events stay in events_.
  struct DryThenReal {
    WalkResult result[2];
    std::vector<std::string> failed[2];
  };
  DryThenReal DryRunThenRun(const std::string& coll) {
    WalkOptions dry;
    dry.dry_run = true;
    DryThenReal runs;
    for (int run = 0; run < 2; ++run) {
      events_.Clear();
      runs.result[run] = Drop({coll}, run == 0 ? dry : WalkOptions());
      runs.failed[run] = events_.Lines("failed");
      std::sort(runs.failed[run].begin(), runs.failed[run].end());
    }
    return runs;
  }
  std::vector<std::string> DecoderFolders() {
    std::vector<std::string> folders;
    for (const fakedecoder::Run& run : fakedecoder::ReadRuns(record_))
      folders.push_back(run.working_folder);
    return folders;
  }
  static bool Converted(const std::string& song) { return testfs::ReadBytes(song) != kXaSong; }

  testfs::TempDir dir_, scratch_;
  std::string top_, record_;
  Recorder events_;
};

TEST_F(WalkTest, CollectionFoldersInDropOrderWithTheirSongFiles) {
  std::string a = Folder(Join(top_, "A")), b = Folder(Join(top_, "B"));
  std::string a1 = SongFolder(Join(a, "1")), a2 = SongFolder(Join(a, "2"), "lower.ksq");
  std::string b1 = SongFolder(Join(b, "1"));
  testfs::WriteBytes(Join(Join(b, "1"), "plain.KSQ"), kWavSong);  // names no XA file
  std::string c = Folder(Join(top_, "C"));
  testfs::MakeFolder(Join(c, "1"));
  testfs::WriteBytes(Join(Join(c, "1"), "plain.KSQ"), kWavSong);

  WalkResult result = Drop({b, c, a});
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(3, result.song_files_converted);
  // C converts nothing and gets no node.
  EXPECT_EQ((std::vector<std::string>{b, a}), events_.Lines("root"));
  std::vector<std::string> songs = events_.Lines("song");
  ASSERT_EQ(3u, songs.size());
  EXPECT_EQ(b1, songs[0]);
  std::sort(songs.begin() + 1, songs.end());
  EXPECT_EQ((std::vector<std::string>{a1, a2}),
            std::vector<std::string>(songs.begin() + 1, songs.end()));
  EXPECT_EQ("#TITLE test\r\n#WAV01 drum.WAV\r\n", testfs::ReadBytes(a2));
  EXPECT_EQ(kXaSong, testfs::ReadBytes(Join(Join(a, "2"), "lower.ks_")));
  // The decoder ran once per converted song folder, and made the WAV files.
  EXPECT_EQ(3u, DecoderFolders().size());
  EXPECT_TRUE(testfs::Exists(Join(Join(a, "1"), "drum.WAV")));

  // Dropped again: nothing left to convert, no node, no decoder run.
  events_.Clear();
  result = Drop({b, c, a});
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(0, result.song_files_converted);
  EXPECT_TRUE(events_.log.empty());
  EXPECT_EQ(3u, DecoderFolders().size());
}

TEST_F(WalkTest, NonFolderEndsTheDropAndNamelessItemsAreSkipped) {
  std::string a = Folder(Join(top_, "A")), b = Folder(Join(top_, "B"));
  std::string a1 = SongFolder(Join(a, "1")), b1 = SongFolder(Join(b, "1"));
  std::string file = Join(top_, "file.txt");
  testfs::WriteBytes(file, "x");

  std::vector<DroppedItem> items = {{false, ""}, {true, a}, {true, file}, {true, b}};
  WalkResult result = WalkDrop(items, {}, events_);
  EXPECT_TRUE(result.stopped_at_non_folder);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ((std::vector<std::string>{"no-name ", "root " + a, "song " + a1,
                                      "decoder " + Join(a, "1"), "not-a-folder " + file}),
            events_.log);
  EXPECT_TRUE(Converted(a1));
  EXPECT_FALSE(Converted(b1));
}

TEST_F(WalkTest, AStopEndsTheWalkBetweenSongFolders) {
  std::string a = Folder(Join(top_, "A")), b = Folder(Join(top_, "B"));
  std::vector<std::string> songs = {SongFolder(Join(a, "1")), SongFolder(Join(a, "2")),
                                    SongFolder(Join(a, "3"))};
  std::string b1 = SongFolder(Join(b, "1"));
  events_.clean_up = true;
  // Wanted while the first song folder is at work (its decoder runs): that one
  // ends whole, no other is begun.
  bool wanted = false;
  events_.before_clean_up = [&] { wanted = true; };
  events_.stop_wanted = [&] { return wanted; };
  WalkResult result = Drop({a, b});
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(1, result.song_files_converted);
  // Windows lists "." too, walked as a song folder without song files.
  std::vector<std::string> song_folders;
  for (const std::string& e : events_.song_folders)
    if (e.back() != '.') song_folders.push_back(e);
  ASSERT_EQ(2u, song_folders.size());
  const std::string first = song_folders[0].substr(6);
  EXPECT_EQ("start " + first, song_folders[0]);
  EXPECT_EQ("end " + first, song_folders[1]);
  EXPECT_EQ("end " + first, events_.song_folders.back());
  int converted = 0;
  for (const std::string& song : songs) {
    const std::string folder = song.substr(0, song.size() - 9);
    if (folder != first) {
      EXPECT_FALSE(Converted(song)) << song;
      EXPECT_TRUE(testfs::Exists(Join(folder, "drum.XA"))) << song;
      continue;
    }
    ++converted;
    EXPECT_TRUE(Converted(song));
    // Its clean-up came before the stop.
    EXPECT_FALSE(testfs::Exists(Join(folder, "drum.XA")));
    EXPECT_TRUE(testfs::Exists(Join(folder, "drum.WAV")));
  }
  EXPECT_EQ(1, converted);
  EXPECT_FALSE(Converted(b1));
  EXPECT_EQ(1u, DecoderFolders().size());
}

TEST_F(WalkTest, WalksDotButNeverTheFolderAbove) {
  std::string above = SongFolder(top_);  // beside the collection folder
  std::string coll = Folder(Join(top_, "coll"));
  SongFolder(coll);  // in the collection folder itself
  events_.clean_up = true;

  Drop({coll});
  std::string dot = Join(coll, ".");
  EXPECT_EQ((std::vector<std::string>{Join(dot, "SONG.KSQ")}), events_.Lines("song"));
  EXPECT_EQ((std::vector<std::string>{dot}), events_.Lines("decoder"));
  EXPECT_FALSE(Converted(above));
  EXPECT_TRUE(testfs::Exists(Join(top_, "drum.XA")));
  EXPECT_FALSE(testfs::Exists(Join(coll, "drum.XA")));  // decoded, then deleted
  EXPECT_TRUE(testfs::Exists(Join(coll, "drum.WAV")));
}

TEST_F(WalkTest, SkipsHiddenSongFoldersAndNestedOnesButNotHiddenSongFiles) {
  std::string coll = Folder(Join(top_, "coll"));
#ifdef _WIN32
  std::string hidden_folder = Join(coll, "hidden");
#else
  std::string hidden_folder = Join(coll, ".hidden");
#endif
  std::string in_hidden = SongFolder(hidden_folder);
  testfs::SetHidden(hidden_folder);
  std::string nested = SongFolder(Join(Folder(Join(coll, "song")), "nested"));
  std::string song_folder = Join(coll, "song");
#ifdef _WIN32
  std::string hidden_song = SongFolder(song_folder, "hidden.KSQ");
#else
  std::string hidden_song = SongFolder(song_folder, ".hidden.KSQ");
#endif
  testfs::SetHidden(hidden_song);
  std::string read_only = Join(song_folder, "ro.KSQ");
  testfs::WriteBytes(read_only, kXaSong);
  testfs::SetReadOnly(read_only, true);

  WalkResult result = Drop({coll});
  EXPECT_TRUE(result.ok());
  std::vector<std::string> songs = events_.Lines("song");
  std::sort(songs.begin(), songs.end());
  std::vector<std::string> expected = {hidden_song, read_only};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, songs);
  EXPECT_FALSE(Converted(in_hidden));
  EXPECT_FALSE(Converted(nested));
  EXPECT_EQ((std::vector<std::string>{song_folder}), events_.Lines("decoder"));
  testfs::SetReadOnly(Join(song_folder, "ro.KS_"), false);
}

TEST_F(WalkTest, CleanUpDeletesOnlyWhatWasDecodedWhereNothingFailed) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string ok = Join(coll, "ok"), partial = Join(coll, "partial"), off = Join(coll, "failing");
  std::string ro = Join(coll, "ro"), failed = Join(coll, "failed");
  SongFolder(ok);
  SongFolder(partial);
  testfs::WriteBytes(Join(partial, "NOWAV.XA"), "xa");  // the decoder makes nothing of it
  SongFolder(ro);
  testfs::SetReadOnly(Join(ro, "drum.XA"), true);
  testfs::MakeFolder(Join(ok, "folder.XA"));
  // A song file whose conversion fails: its folder keeps every XA file, even a
  // decoded one.
  std::string failing_song = SongFolder(failed, "SONG.KSQ");
  testfs::WriteBytes(Join(failed, "drum.WAV"), "riff from an earlier run");
  std::string failing_backup = Join(failed, "SONG.KS_");
  testfs::MakeFolder(failing_backup);  // the backup copy cannot take that name
  events_.clean_up = true;
  fakedecoder::Arm({record_, 0, true, "NOWAV"});

  WalkResult result = Drop({coll});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(1, result.song_files_failed);
  EXPECT_EQ(3, result.decoder_runs);  // none in the folder where nothing was rewritten
  EXPECT_EQ(2, result.xa_files_deleted);
  EXPECT_FALSE(testfs::Exists(Join(ok, "drum.XA")));
  EXPECT_TRUE(testfs::IsFolder(Join(ok, "folder.XA")));
  EXPECT_FALSE(testfs::Exists(Join(partial, "drum.XA")));
  EXPECT_TRUE(testfs::Exists(Join(partial, "NOWAV.XA")));
  EXPECT_TRUE(testfs::Exists(Join(ro, "drum.XA")));
  EXPECT_TRUE(testfs::Exists(Join(failed, "drum.XA")));
  EXPECT_FALSE(Converted(failing_song));

  ASSERT_EQ(1u, events_.failures.size());
  EXPECT_EQ(failing_song, events_.failures[0].first);
  EXPECT_TRUE(events_.Lines("song").size() == 4u);
  // One note per folder that kept XA files.
  EXPECT_EQ(3u, events_.notes.size());
  for (const std::string& folder : {partial, ro, failed})
    EXPECT_EQ(1u, events_.NotesOf(NoteKind::kXaKept, folder).size()) << folder;
  testfs::SetReadOnly(Join(ro, "drum.XA"), false);
}

TEST_F(WalkTest, KeepsAllXaFilesWhenTheDecoderFailsOrCleanUpIsOff) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string song = SongFolder(Join(coll, "1"));
  fakedecoder::Arm({record_, 2, true, ""});  // makes WAV files, then fails
  events_.clean_up = true;
  WalkResult result = Drop({coll});
  EXPECT_EQ(1, result.decoder_failures);
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(Converted(song));
  EXPECT_TRUE(testfs::Exists(Join(Join(coll, "1"), "drum.XA")));
  ASSERT_EQ(2u, events_.notes.size());
  const WalkNote& failed = events_.notes[0];
  EXPECT_EQ(NoteKind::kDecoderFailed, failed.kind);
  EXPECT_TRUE(Says(&failed.why, Problem::kExitStatus, Subject::kDecoder));
  EXPECT_EQ(2, failed.why.exit_status);
  EXPECT_TRUE(Says(events_.FileWhy(NoteKind::kXaKept, Join(coll, "1"), "drum.XA"), Problem::kFailed,
                   Subject::kDecoder));

  // Dropped again with a working decoder but the clean-up not asked for.
  fakedecoder::Arm({record_, 0, true, ""});
  events_.clean_up = false;
  events_.Clear();
  result = Drop({coll});
  EXPECT_TRUE(result.ok());
  EXPECT_TRUE(testfs::Exists(Join(Join(coll, "1"), "drum.XA")));
  EXPECT_TRUE(events_.log.empty());
  // And once more with it: the song file needs nothing, its decoded XA file goes.
  events_.clean_up = true;
  result = Drop({coll});
  EXPECT_EQ(1, result.xa_files_deleted);
  EXPECT_FALSE(testfs::Exists(Join(Join(coll, "1"), "drum.XA")));
}

TEST_F(WalkTest, DryRunChangesNothing) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string song = SongFolder(Join(coll, "1"));
  events_.clean_up = true;
  WalkOptions options;
  options.dry_run = true;
  WalkResult result = Drop({coll}, options);
  EXPECT_EQ(1, result.song_files_converted);
  // The clean-up that was asked for waits for the decoder's run, which a dry run skips.
  EXPECT_EQ((std::vector<std::string>{"root " + coll, "song " + song,
                                      "note 1 XA file(s) in " + Join(coll, "1") +
                                          " would be kept or deleted by what the decoder writes "
                                          "of them: drum.XA"}),
            events_.log);
  EXPECT_EQ(1, result.xa_files_to_decide);
  EXPECT_FALSE(Converted(song));
  EXPECT_EQ((std::vector<std::string>{"SONG.KSQ", "drum.XA"}), testfs::List(Join(coll, "1")));
  EXPECT_TRUE(DecoderFolders().empty());
}

TEST_F(WalkTest, RemovesLeftoversAndReportsWhatCannotBeRead) {
  std::string coll = Folder(Join(top_, "coll"));
  SongFolder(Join(coll, "1"));
  testfs::WriteBytes(Join(Join(coll, "1"), "~kqv0a1f.tmp"), "half a song");
  std::string missing = Join(top_, "missing");
  WalkResult result = Drop({missing, coll});
  EXPECT_EQ(1, result.folders_unreadable);
  EXPECT_EQ(1, result.leftovers_removed);
  EXPECT_FALSE(testfs::Exists(Join(Join(coll, "1"), "~kqv0a1f.tmp")));
  std::vector<std::string> roots = events_.Lines("root");
  EXPECT_EQ((std::vector<std::string>{missing, coll}), roots);
}

// Where the folder lets us create but not delete, each run would leave one
// more temporary file: the ones that stay are named, the job goes on.
TEST_F(WalkTest, ALeftoverThatCannotBeRemovedIsNamed) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string folder = Join(coll, "1");
  std::string song = SongFolder(folder);
  testfs::WriteBytes(Join(folder, "~kqv0a1f.tmp"), "half a song");
  testfs::WriteBytes(Join(folder, "drum.WAV~3.tmp"), "half a sound");
  os::FaultOs faults(os::SystemOs());
  faults.FailNth(os::CallKind::kDelete, 1);
  WalkResult result;
  {
    os::ScopedOs scope(faults);
    result = Drop({coll});
  }
  EXPECT_EQ(1, result.leftovers_removed);
  EXPECT_EQ(1, result.leftovers_stuck);
  EXPECT_TRUE(Converted(song));
  std::vector<std::string> stayed;
  for (const char* name : {"~kqv0a1f.tmp", "drum.WAV~3.tmp"})
    if (testfs::Exists(Join(folder, name))) stayed.push_back(name);
  ASSERT_EQ(1u, stayed.size());
  const Reason* why = events_.FileWhy(NoteKind::kLeftoversStuck, folder, stayed[0]);
  ASSERT_TRUE(Says(why, Problem::kCallFailed, Subject::kIt))
      << testing::PrintToString(events_.Lines("note"));
  EXPECT_NE(std::string::npos, why->system.find("(injected)")) << why->system;
}

TEST_F(WalkTest, FailedSearchKeepsTheFolderAndTellsWhy) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string song = SongFolder(Join(coll, "1"));
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  // Every search call after the collection folder's first entry fails.
  faults.FailFrom(os::CallKind::kSearch, 2);
  WalkResult result = Drop({coll});
  EXPECT_EQ(0, result.song_files_converted);
  EXPECT_GE(result.folders_unreadable, 1);
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(Converted(song));
  std::vector<std::string> notes = events_.Lines("note");
  ASSERT_FALSE(notes.empty());
  for (const std::string& note : notes) EXPECT_NE(std::string::npos, note.find("injected")) << note;
}

TEST_F(WalkTest, ASongFileThatCannotBeReadIsReportedAndItsXaFilesStay) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string song = SongFolder(Join(coll, "1"));
  testfs::WriteBytes(Join(Join(coll, "1"), "drum.WAV"), "RIFF from before");
  events_.clean_up = true;
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  faults.FailNth(os::CallKind::kOpen, 2);  // the scan's (the look before any change is first)
  WalkResult result = Drop({coll});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(1, result.song_files_failed);
  EXPECT_FALSE(Converted(song));
  EXPECT_TRUE(testfs::Exists(Join(Join(coll, "1"), "drum.XA")));
  ASSERT_FALSE(events_.notes.empty());
  const WalkNote& unread = events_.notes[0];
  EXPECT_EQ(NoteKind::kSongFileUnreadable, unread.kind);
  EXPECT_EQ(song, unread.path);
  EXPECT_TRUE(Says(&unread.why, Problem::kCallFailed, Subject::kIt));
  EXPECT_NE(std::string::npos, unread.why.system.find("(injected)")) << unread.why.system;
}

// A run whose decoder did not start (or that was killed before the decoder
// ended) leaves converted song files and undecoded XA files: the next drop
// converts nothing there, but finishes the decoding.
TEST_F(WalkTest, ALaterDropFinishesTheDecodingAnEarlierOneLeft) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string song = SongFolder(Join(coll, "1"));
  std::string folder = Join(coll, "1");
  events_.clean_up = true;
  {
    os::FaultOs faults(os::SystemOs());
    os::ScopedOs scope(faults);
    faults.FailNth(os::CallKind::kStart, 1);
    WalkResult result = Drop({coll});
    EXPECT_EQ(1, result.decoder_failures);
  }
  EXPECT_TRUE(Converted(song));
  EXPECT_TRUE(testfs::Exists(Join(folder, "drum.XA")));
  EXPECT_TRUE(DecoderFolders().empty());
  // What a decoder killed in the middle leaves behind.
  testfs::WriteBytes(Join(folder, "drum.WAV~0.tmp"), "RIFF half");

  WalkResult result = Drop({coll});
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(0, result.song_files_converted);
  EXPECT_EQ(1, result.decoder_runs);
  EXPECT_EQ(1, result.leftovers_removed);
  EXPECT_EQ((std::vector<std::string>{"SONG.KSQ", "SONG.KS_", "drum.WAV"}), testfs::List(folder));

  // Done: a third drop has nothing to decode.
  result = Drop({coll});
  EXPECT_EQ(0, result.decoder_runs);
  EXPECT_EQ(1u, DecoderFolders().size());
}

// What the clean-up keeps of a folder that was decoded, each with its note.
TEST_F(WalkTest, TheCleanUpKeepsWhatIsNotSafeElsewhere) {
  std::string coll = Folder(Join(top_, "coll"));
  // A declaration with a trailing blank is no XA declaration: its song file is
  // not rewritten and still names b.XA, while another one gets the decoder run.
  std::string blank = Folder(Join(coll, "blank"));
  testfs::WriteBytes(Join(blank, "A.KSQ"), "#WAV01 a.XA\n");
  testfs::WriteBytes(Join(blank, "B.KSQ"), "#WAV01 b.XA \n");
  testfs::WriteBytes(Join(blank, "a.XA"), XaBytes());
  testfs::WriteBytes(Join(blank, "b.XA"), XaBytes());
  std::string two = Folder(Join(coll, "two"));
  testfs::WriteBytes(Join(two, "SONG.KSQ"), "#WAV01 two.XA\n");
  testfs::WriteBytes(Join(two, "two.XA"), XaBytes(0.05, 2));
  // Converted before; its WAV file is that of an older, longer XA file.
  std::string stale = Folder(Join(coll, "stale"));
  testfs::WriteBytes(Join(stale, "SONG.KSQ"), "#WAV01 st.WAV\n");
  testfs::WriteBytes(Join(stale, "st.XA"), XaBytes());
  testfs::WriteBytes(Join(stale, "st.WAV"), DecodedWav(XaBytes(0.2)));
  struct Kept {
    std::string folder, name;
    Problem problem;
    Subject subject;
    std::function<bool(const Reason&)> details;
  };
  const std::vector<Kept> kept = {
      {blank, "b.XA", Problem::kNamedBySong, Subject::kXa, nullptr},
      {two, "two.XA", Problem::kManyStreams, Subject::kWav,
       [](const Reason& r) { return r.streams == 2 && r.path == "two.WAV"; }},
      {stale, "st.XA", Problem::kLengthDiffers, Subject::kWav,
       [](const Reason& r) { return r.wav_samples == 8064 && r.xa_samples == 2016; }},
  };
  events_.clean_up = true;
  WalkResult result = Drop({coll});
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(1, result.xa_files_deleted);
  EXPECT_FALSE(testfs::Exists(Join(blank, "a.XA")));
  EXPECT_EQ(static_cast<int>(kept.size()), result.xa_files_kept);
  for (const Kept& k : kept) {
    EXPECT_TRUE(testfs::Exists(Join(k.folder, k.name))) << k.name;
    const Reason* why = events_.FileWhy(NoteKind::kXaKept, k.folder, k.name);
    EXPECT_TRUE(Says(why, k.problem, k.subject)) << k.name;
    if (why && k.details) {
      EXPECT_TRUE(k.details(*why)) << k.name << ": " << ReasonText(*why);
    }
  }
  // Nothing was converted where the WAV file is stale: the decoder stays away.
  for (const std::string& folder : DecoderFolders()) EXPECT_NE(stale, folder);
}

// A dry run with the clean-up decides each XA file as the run would, by the
// same checks, deleting nothing; the run then deletes and keeps exactly those.
TEST_F(WalkTest, TheDryRunListsTheXaFilesTheCleanUpWouldDeleteAndKeep) {
  std::string coll = Folder(Join(top_, "coll"));
  struct Case {
    std::string folder;
    std::vector<std::pair<std::string, std::string>> files;
    NoteKind dry_note;
    bool kept;        // by the real run, with the same reason as the dry run's
    Problem problem;  // the reason drum.XA is kept, if it is
  };
  const std::string xa = XaBytes();
  std::vector<Case> cases = {
      {"done",
       {{"SONG.KSQ", kWavSong}, {"drum.XA", xa}, {"drum.WAV", DecodedWav(xa)}},
       NoteKind::kXaToDelete,
       false,
       Problem::kNone},
      {"stale",
       {{"SONG.KSQ", kWavSong}, {"drum.XA", xa}, {"drum.WAV", DecodedWav(XaBytes(0.2))}},
       NoteKind::kXaToKeep,
       true,
       Problem::kLengthDiffers},
      {"named",
       {{"SONG.KSQ", kWavSong},
        {"B.KSQ", "#WAV01 drum.XA \n"},
        {"drum.XA", xa},
        {"drum.WAV", DecodedWav(xa)}},
       NoteKind::kXaToKeep,
       true,
       Problem::kNamedBySong},
      {"fresh",
       {{"SONG.KSQ", kXaSong}, {"drum.XA", xa}},
       NoteKind::kXaToDecide,
       false,
       Problem::kNone},
  };
  for (Case& c : cases) {
    c.folder = Folder(Join(coll, c.folder));
    for (const auto& f : c.files) testfs::WriteBytes(Join(c.folder, f.first), f.second);
  }
  // The one note of `kind` about the folder names drum.XA alone, with that reason.
  auto has_note = [&](NoteKind kind, const Case& c) {
    const std::vector<WalkNote> notes = events_.NotesOf(kind, c.folder);
    if (notes.size() != 1 || notes[0].count != 1 || notes[0].files.size() != 1) return false;
    const FileReason& f = notes[0].files[0];
    return f.name == "drum.XA" && f.why.problem == c.problem;
  };
  events_.clean_up = true;
  WalkOptions options;
  options.dry_run = true;
  WalkResult dry = Drop({coll}, options);
  EXPECT_EQ(1, dry.xa_files_to_delete);
  EXPECT_EQ(2, dry.xa_files_to_keep);
  EXPECT_EQ(1, dry.xa_files_to_decide);
  EXPECT_EQ(0, dry.xa_files_deleted);
  for (const Case& c : cases) {
    EXPECT_TRUE(has_note(c.dry_note, c)) << c.folder << "\n"
                                         << testing::PrintToString(events_.Lines("note"));
    EXPECT_TRUE(testfs::Exists(Join(c.folder, "drum.XA"))) << c.folder;
  }
  EXPECT_TRUE(DecoderFolders().empty());

  events_.Clear();
  WalkResult real = Drop({coll});
  EXPECT_EQ(2, real.xa_files_deleted);  // done's, and fresh's once decoded
  EXPECT_EQ(2, real.xa_files_kept);
  for (const Case& c : cases) {
    EXPECT_EQ(c.kept, testfs::Exists(Join(c.folder, "drum.XA"))) << c.folder;
    if (c.kept) {
      EXPECT_TRUE(has_note(NoteKind::kXaKept, c)) << c.folder;
    }
  }
}

// Song files that name a sound where the scan's reading does not see it: the
// player may read them, so what they name stays, beside a song file that is
// converted. `file` is that sound's name.
struct OtherReading {
  const char* what;
  std::string song;
};
std::vector<OtherReading> OtherReadings(const std::string& file) {
  return {
      {"behind a byte-order mark", "\xEF\xBB\xBF#WAV01 " + file + "\r\n#TITLE other\r\n"},
      {"on a line longer than one read", "#WAV01" + std::string(1000, ' ') + file + "\r\n"},
      {"behind a long identifier", "#WAV" + std::string(1200, '1') + " " + file + "\r\n"},
      {"with carriage returns alone", "#WAV01 " + file + "\r#TITLE other\r"},
      {"behind a Ctrl-Z", "#TITLE other\r\n\x1a#WAV01 " + file + "\r\n"},
  };
}

TEST_F(WalkTest, AnXaFileASongFileNamesForThePlayerStays) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string control = Folder(Join(coll, "control"));
  SongFolder(control);
  testfs::WriteBytes(Join(control, "OTHER.KSQ"), "#TITLE other\r\n#WAV01 kick.XA\r\n");
  testfs::WriteBytes(Join(control, "kick.XA"), XaBytes(0.05, 1, 300));
  const std::vector<OtherReading> others = OtherReadings("drum.XA");
  std::vector<std::string> folders;
  for (const OtherReading& other : others) {
    folders.push_back(Join(coll, std::to_string(folders.size())));
    SongFolder(folders.back());
    testfs::WriteBytes(Join(folders.back(), "OTHER.KSQ"), other.song);
  }
  events_.clean_up = true;
  WalkResult result = Drop({coll});
  EXPECT_TRUE(result.ok());
  EXPECT_FALSE(testfs::Exists(Join(control, "drum.XA")));
  for (size_t i = 0; i < folders.size(); ++i) {
    const OtherReading& other = others[i];
    EXPECT_TRUE(Converted(Join(folders[i], "SONG.KSQ"))) << other.what;
    EXPECT_EQ(other.song, testfs::ReadBytes(Join(folders[i], "OTHER.KSQ"))) << other.what;
    EXPECT_TRUE(testfs::Exists(Join(folders[i], "drum.WAV"))) << other.what;
    EXPECT_TRUE(testfs::Exists(Join(folders[i], "drum.XA"))) << other.what;
    EXPECT_TRUE(Says(events_.FileWhy(NoteKind::kXaKept, folders[i], "drum.XA"),
                     Problem::kNamedBySong, Subject::kXa))
        << other.what << "\n"
        << testing::PrintToString(events_.Lines("note"));
  }
  EXPECT_EQ(static_cast<int>(folders.size()), result.xa_files_kept);
}

// What the song files name is read again for the clean-up: when that fails,
// every XA file of the folder stays, and the note says why.
TEST_F(WalkTest, XaFilesStayWhenASongFileCannotBeReadForWhatItNames) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string folder = Folder(Join(coll, "1"));
  testfs::WriteBytes(Join(folder, "SONG.KSQ"), kWavSong);  // converted and decoded before
  testfs::WriteBytes(Join(folder, "drum.XA"), XaBytes());
  testfs::WriteBytes(Join(folder, "drum.WAV"), DecodedWav(XaBytes()));
  events_.clean_up = true;
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  faults.FailNth(os::CallKind::kOpen, 3);  // the look before any change and the scan's first
  WalkResult result = Drop({coll});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(1, result.song_files_failed);
  EXPECT_EQ(0, result.decoder_runs);
  EXPECT_TRUE(testfs::Exists(Join(folder, "drum.XA")));
  ASSERT_EQ(2u, events_.notes.size());
  const WalkNote& unread = events_.notes[0];
  EXPECT_EQ(NoteKind::kSongFileUnreadable, unread.kind);
  EXPECT_EQ(Join(folder, "SONG.KSQ"), unread.path);
  EXPECT_NE(std::string::npos, unread.why.system.find("(injected)")) << unread.why.system;
  EXPECT_EQ(NoteKind::kXaKept, events_.notes[1].kind);
  EXPECT_EQ(1u, events_.notes[1].files.size());
  EXPECT_TRUE(Says(events_.FileWhy(NoteKind::kXaKept, folder, "drum.XA"), Problem::kUnreadable,
                   Subject::kFolderSongFile));
}

// A backup copy whose song file the user deleted or renamed is named and left,
// whether its folder has other song files or none; a dry run says the same.
TEST_F(WalkTest, TheUndoNamesBackupCopiesWithoutASongFileAndLeavesThem) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string beside = Join(coll, "beside");
  SongFolder(beside);
  testfs::WriteBytes(Join(beside, "old.KS_"), kXaSong);
  testfs::WriteBytes(Join(beside, "low.ksq"), kXaSong);  // its song file, in lower case
  testfs::WriteBytes(Join(beside, "low.ks_"), kXaSong);
  std::string alone = Folder(Join(coll, "alone"));
  testfs::WriteBytes(Join(alone, "gone.ks_"), kXaSong);
  testfs::WriteBytes(Join(alone, "drum.XA"), XaBytes());
  ASSERT_EQ(2, Drop({coll}).song_files_converted);  // beside's SONG.KSQ and low.ksq
  const std::vector<std::string> beside_files = testfs::List(beside);
  const std::vector<std::pair<std::string, std::string>> want = {{beside, "old.KS_"},
                                                                 {alone, "gone.ks_"}};
  for (bool dry_run : {true, false}) {
    events_.Clear();
    WalkOptions options;
    options.undo = true;
    options.dry_run = dry_run;
    WalkResult result = Drop({coll}, options);
    EXPECT_EQ(2, result.backups_orphaned) << dry_run;
    EXPECT_EQ(2, result.song_files_restored) << dry_run;
    std::vector<std::pair<std::string, std::string>> orphans;
    for (const WalkNote& n : events_.notes) {
      if (n.kind != NoteKind::kBackupOrphaned) continue;
      EXPECT_EQ(1, n.count) << n.path;
      for (const FileReason& f : n.files) orphans.push_back({n.path, f.name});
    }
    std::sort(orphans.begin(), orphans.end());
    std::vector<std::pair<std::string, std::string>> sorted = want;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, orphans) << dry_run;
    if (dry_run) {
      EXPECT_EQ(beside_files, testfs::List(beside));
    }
  }
  EXPECT_EQ(kXaSong, testfs::ReadBytes(Join(beside, "old.KS_")));
  EXPECT_EQ(kXaSong, testfs::ReadBytes(Join(alone, "gone.ks_")));
  EXPECT_TRUE(testfs::Exists(Join(alone, "drum.XA")));
  EXPECT_FALSE(testfs::Exists(Join(beside, "low.ks_")));
}

TEST_F(WalkTest, TheUndoKeepsAWavFileASongFileNamesForThePlayer) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string control = Folder(Join(coll, "control"));
  SongFolder(control);
  const std::vector<OtherReading> others = OtherReadings("drum.WAV");
  std::vector<std::string> folders;
  for (size_t i = 0; i < others.size(); ++i) folders.push_back(Join(coll, std::to_string(i)));
  for (const std::string& folder : folders) SongFolder(folder);
  ASSERT_TRUE(Drop({coll}).ok());
  for (size_t i = 0; i < folders.size(); ++i)
    testfs::WriteBytes(Join(folders[i], "OTHER.KSQ"), others[i].song);
  events_.Clear();

  WalkOptions undo;
  undo.undo = true;
  WalkResult result = Drop({coll}, undo);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(static_cast<int>(folders.size()) + 1, result.song_files_restored);
  EXPECT_FALSE(testfs::Exists(Join(control, "drum.WAV")));
  for (size_t i = 0; i < folders.size(); ++i) {
    EXPECT_EQ(kXaSong, testfs::ReadBytes(Join(folders[i], "SONG.KSQ"))) << others[i].what;
    EXPECT_TRUE(testfs::Exists(Join(folders[i], "drum.WAV"))) << others[i].what;
    EXPECT_TRUE(Says(events_.FileWhy(NoteKind::kWavKept, folders[i], "drum.WAV"),
                     Problem::kNamedBySong, Subject::kWav))
        << others[i].what << "\n"
        << testing::PrintToString(events_.Lines("note"));
  }
  EXPECT_EQ(static_cast<int>(folders.size()), result.wav_files_kept);
}

// The decoder writes the song folder's own WAV files only: a declaration whose
// name has a folder part stays as it is, and the undo gives back the rest.
TEST_F(WalkTest, ADeclarationNamingAnotherFolderStaysAsItIs) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string mixed = Join(coll, "mixed"), only = Folder(Join(coll, "only"));
  const std::string mixed_song = SongFolder(mixed);
  const std::string mixed_text = std::string(kXaSong) + "#WAV02 snd/kick.XA\r\n";
  testfs::WriteBytes(mixed_song, mixed_text);
  const std::string only_song = Join(only, "ONLY.KSQ");
  const std::string only_text = "#WAV01 snd/kick.XA\r\n#WAV02 ../common/hat.XA\r\n";
  testfs::WriteBytes(only_song, only_text);
  testfs::WriteBytes(Join(only, "drum.XA"), XaBytes());

  WalkResult result = Drop({coll});
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(1, result.song_files_converted);
  EXPECT_EQ("#TITLE test\r\n#WAV01 drum.WAV\r\n#WAV02 snd/kick.XA\r\n",
            testfs::ReadBytes(mixed_song));
  EXPECT_EQ(only_text, testfs::ReadBytes(only_song));
  EXPECT_FALSE(testfs::Exists(Join(only, "ONLY.KS_")));
  // The decoder ran for mixed alone (its folder perhaps in short form).
  EXPECT_EQ(1u, DecoderFolders().size());
  EXPECT_TRUE(testfs::Exists(Join(mixed, "drum.WAV")));
  EXPECT_FALSE(testfs::Exists(Join(only, "drum.WAV")));
  // Each song file's note names the declarations it leaves, and nothing else is noted.
  std::vector<std::pair<std::string, std::vector<std::string>>> notes,
      want = {{mixed_song, {"snd/kick.XA"}}, {only_song, {"snd/kick.XA", "../common/hat.XA"}}};
  for (const WalkNote& n : events_.notes) {
    EXPECT_EQ(NoteKind::kXaElsewhereKept, n.kind) << NoteText(n);
    std::vector<std::string> names;
    for (const FileReason& f : n.files) names.push_back(f.name);
    notes.push_back({n.path, names});
  }
  std::sort(notes.begin(), notes.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want, notes);

  WalkOptions undo;
  undo.undo = true;
  result = Drop({coll}, undo);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(1, result.song_files_restored);
  EXPECT_EQ(mixed_text, testfs::ReadBytes(mixed_song));
  EXPECT_EQ(only_text, testfs::ReadBytes(only_song));
  EXPECT_FALSE(testfs::Exists(Join(mixed, "drum.WAV")));
}

// A run killed between the rewrite and the decoder leaves song files that name
// WAV files; the next one decodes whatever the declaration's spacing.
TEST_F(WalkTest, ResumesDecodingWhateverTheDeclarationsSpacing) {
  std::string coll = Folder(Join(top_, "coll"));
  const char* songs[] = {"#WAV01 s.WAV\n", "#WAV01  s.WAV\n", "#WAV1 s.WAV\n", "#wav001\ts.wav\n",
                         "#WAV01 s.WAV \n"};
  std::vector<std::string> folders;
  for (const char* song : songs) {
    folders.push_back(Folder(Join(coll, std::to_string(folders.size()))));
    testfs::WriteBytes(Join(folders.back(), "SONG.KSQ"), song);
    testfs::WriteBytes(Join(folders.back(), "s.XA"), XaBytes());
  }
  WalkResult result = Drop({coll});
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(static_cast<int>(folders.size()), result.decoder_runs);
  for (const std::string& folder : folders)
    EXPECT_TRUE(testfs::Exists(Join(folder, "s.WAV"))) << folder;
  EXPECT_EQ(folders.size(), events_.notes.size());
  for (const WalkNote& note : events_.notes) EXPECT_EQ(NoteKind::kDecodingResumed, note.kind);
}

// Song files are chosen by their long names: on Windows "*.KSQ" matches
// "song.ksqx" and "long name song file.KSQ1" through their 8.3 aliases too.
// They stay as they are, run after run, and so does the undo.
TEST_F(WalkTest, SongFilesAreChosenByTheirLongNamesOnly) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string folder = Join(coll, "1");
  std::string song = SongFolder(folder);
  const std::vector<std::string> others = {Join(folder, "song.ksqx"),
                                           Join(folder, "long name song file.KSQ1")};
  for (const std::string& other : others) testfs::WriteBytes(other, kXaSong);
  WalkOptions undo;
  undo.undo = true;
  int run = 0;
  for (const WalkOptions& options : {WalkOptions(), WalkOptions(), undo, WalkOptions()}) {
    events_.Clear();
    WalkResult result = Drop({coll}, options);
    if (run++ == 0) {
      EXPECT_EQ((std::vector<std::string>{song}), events_.Lines("song"));
    }
    EXPECT_TRUE(result.ok()) << ::testing::PrintToString(events_.log);
    EXPECT_EQ((std::vector<std::string>{}), events_.Lines("failed"));
    for (const std::string& other : others) EXPECT_EQ(kXaSong, testfs::ReadBytes(other)) << other;
  }
}

// Every path a run makes is checked before the song file is rewritten: a WAV
// file whose decoder's temporary path would pass the path limit refuses the
// song file, with the same reason in the dry run, on every platform alike.
TEST_F(WalkTest, ASongFileIsRefusedWhereAWavPathWouldNotFit) {
  std::string coll = Folder(Join(top_, "coll"));
  const size_t most = xa::MaxOutputPathBytes(259);
  struct Case {
    size_t wav_path_bytes;
    bool converted;
  };
  for (const Case& c : {Case{most, true}, Case{most + 1, false}, Case{most + 9, false}}) {
    const std::string folder = Folder(Join(coll, std::to_string(c.wav_path_bytes)));
    const std::string wav_name = std::string(c.wav_path_bytes - folder.size() - 5, 'n') + ".WAV";
    const std::string xa_name = wav_name.substr(0, wav_name.size() - 3) + "XA";
    const std::string song = Join(folder, "SONG.KSQ"), text = "#WAV01 " + xa_name + "\n";
    testfs::WriteBytes(song, text);
    testfs::WriteBytes(Join(folder, xa_name), XaBytes());
    WalkOptions dry;
    dry.dry_run = true;
    for (const WalkOptions& options : {dry, WalkOptions()}) {
      events_.Clear();
      WalkResult result = Drop({coll}, options);
      if (c.converted) {
        EXPECT_EQ(1, result.song_files_converted) << c.wav_path_bytes;
      } else {
        EXPECT_EQ(1, result.song_files_failed) << c.wav_path_bytes;
        ASSERT_EQ(1u, events_.failures.size());
        const Reason* why = events_.FailureOf(song);
        ASSERT_TRUE(Says(why, Problem::kTooLong, Subject::kWav)) << c.wav_path_bytes;
        EXPECT_EQ(Join(folder, wav_name), why->path);
        EXPECT_FALSE(why->name_only);
        EXPECT_EQ(c.wav_path_bytes, why->bytes);
        EXPECT_EQ(most, why->most);
      }
    }
    EXPECT_EQ(c.converted, testfs::ReadBytes(song) != text) << c.wav_path_bytes;
    EXPECT_EQ(c.converted, testfs::Exists(Join(folder, wav_name))) << c.wav_path_bytes;
    testfs::RemoveTree(folder);
  }
}

// The dry run refuses what the real run refuses, with the same reason.
TEST_F(WalkTest, DryRunReportsTheSongFilesARunWouldRefuse) {
  std::string coll = Folder(Join(top_, "coll"));
  std::vector<std::string> refused = {SongFolder(Join(coll, "backup"))};
  testfs::WriteBytes(Join(Join(coll, "backup"), "SONG.KS_"), "an older backup copy");
#ifndef _WIN32
  // An XA file whose WAV file's name leaves no room for the decoder's
  // temporary name.
  std::string long_name(xa::MaxOutputNameBytes() - 2, 'n');
  long_name += ".XA";
  std::string folder = Folder(Join(coll, "long"));
  refused.push_back(Join(folder, "SONG.KSQ"));
  testfs::WriteBytes(refused.back(), "#WAV01 " + long_name + "\n");
  testfs::WriteBytes(Join(folder, long_name), XaBytes());
#endif
  const DryThenReal runs = DryRunThenRun(coll);
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(static_cast<int>(refused.size()), runs.result[run].song_files_failed);
    EXPECT_EQ(0, runs.result[run].song_files_converted);
    ASSERT_EQ(refused.size(), runs.failed[run].size());
    for (size_t i = 0; i < refused.size(); ++i)
      EXPECT_EQ(0u, runs.failed[run][i].find(refused[i] + ": ")) << runs.failed[run][i];
  }
  EXPECT_EQ(runs.failed[0], runs.failed[1]);
  EXPECT_TRUE(Says(events_.FailureOf(refused[0]), Problem::kExists, Subject::kBackup));
#ifndef _WIN32
  EXPECT_TRUE(Says(events_.FailureOf(refused[1]), Problem::kTooLong, Subject::kWav));
  EXPECT_TRUE(events_.FailureOf(refused[1])->name_only);
  EXPECT_EQ("#WAV01 " + long_name + "\n", testfs::ReadBytes(refused[1]));
#endif
  EXPECT_TRUE(DecoderFolders().empty());
}

#ifndef _WIN32
// A song file whose path fits but whose rewrite's temporary file's would not
// is refused before anything is written, in the dry run alike.
TEST_F(WalkTest, ASongFileIsRefusedWhereItsTemporaryFileWouldNotFit) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string folder = Join(coll, std::string(259 - coll.size() - 1 - 8, 'f'));
  // It names an XA file that is not there: no WAV path stands in the way.
  std::string song = Join(Folder(folder), "a.KSQ");
  testfs::WriteBytes(song, kXaSong);
  WalkOptions dry;
  dry.dry_run = true;
  for (const WalkOptions& options : {dry, WalkOptions()}) {
    events_.Clear();
    WalkResult result = Drop({coll}, options);
    EXPECT_EQ(1, result.song_files_failed);
    ASSERT_EQ(1u, events_.failures.size());
    EXPECT_TRUE(Says(events_.FailureOf(song), Problem::kTooLong, Subject::kTemporary));
    EXPECT_EQ(song, events_.failures[0].second.path);
  }
  EXPECT_FALSE(Converted(song));
  EXPECT_TRUE(DecoderFolders().empty());
}

// Where a song folder's path leaves no room for the search for temporary
// files, no run can have left one there: no note says there are some.
TEST_F(WalkTest, TellsOfNoLeftoversWhereNoneCanBe) {
  std::string coll = Folder(Join(top_, "coll"));
  // Room left after the folder's path: for neither search, for the
  // rewrite's only, and for both (the song file itself fits in each).
  for (size_t room : {8, 10, 12}) {
    const std::string folder = Join(coll, std::string(259 - coll.size() - 1 - room, 'f'));
    const std::string song = SongFolder(folder, "a.KSQ");
    WalkOptions undo;
    undo.undo = true;
    for (const WalkOptions& options : {WalkOptions(), undo}) {
      events_.Clear();
      Drop({coll}, options);
      EXPECT_TRUE(events_.NotesOf(NoteKind::kLeftoversStuck, folder).empty())
          << room << " " << ::testing::PrintToString(events_.Lines("note"));
    }
    testfs::RemoveTree(folder);
  }
}

// Windows' ANSI calls cannot make such paths; POSIX can, and the walk must
// neither build nor cut them.
TEST_F(WalkTest, SkipsPathsThatWouldNotFit) {
  std::string coll = Folder(Join(top_, "coll"));
  size_t room = 259 - coll.size() - 1;  // a song folder path of exactly 259 bytes
  std::string full = Join(coll, std::string(room, 'f'));
  testfs::MakeFolder(full);
  testfs::WriteBytes(Join(full, "SONG.KSQ"), kXaSong);
  std::string tight = Join(coll, std::string(room - 9, 't'));  // fits, its song file not
  std::string tight_song = SongFolder(tight, "LONGSONGNAME.KSQ");
  events_.clean_up = true;
  WalkResult result = Drop({coll});
  EXPECT_EQ(2, result.entries_skipped);
  EXPECT_FALSE(Converted(tight_song));
  EXPECT_TRUE(testfs::Exists(Join(tight, "drum.XA")));
  EXPECT_EQ(1u, events_.NotesOf(NoteKind::kPathTooLong, tight_song).size());
}
#endif

}  // namespace

namespace {

// Links among the song folders lead outside the drop, to the folder above,
// nowhere, or round in a loop: none is walked, each is noted, and nothing
// outside the dropped folder changes; an XA file that is a link stays.
TEST_F(WalkTest, LinksAreNotWalkedAndNothingOutsideTheDropChanges) {
  std::string outside = Folder(Join(top_, "outside"));
  SongFolder(Join(outside, "s"));
  testfs::WriteBytes(Join(outside, "far.XA"), "xa outside");
  testfs::WriteBytes(Join(top_, "TOP.KSQ"), kXaSong);
  testfs::WriteBytes(Join(top_, "drum.XA"), "xa above");
  std::string coll = Folder(Join(top_, "coll"));
  std::string real = SongFolder(Join(coll, "real"));
  struct Link {
    const char* name;
    std::string target;
  };
  const std::string up = std::string("..") + os::kSeparator;
  const Link links[] = {{"out", up + Join("outside", "s")},
                        {"above", ".."},
                        {"dangling", up + "nowhere"},
                        {"loop", "loop"}};
  for (const Link& l : links) {
    if (!MakeLink(l.target, Join(coll, l.name), true))
      GTEST_SKIP() << "this system makes no symbolic links (Wine 8 does not): nothing to test";
  }
  // An XA file that is a link, with a WAV file beside it as if decoded.
  std::string real_folder = Join(coll, "real");
  ASSERT_TRUE(MakeLink(up + up + Join("outside", "far.XA"), Join(real_folder, "far.XA"), false));
  testfs::WriteBytes(Join(real_folder, "far.WAV"), "RIFF decoded");
  const promise::Tree before = promise::Snapshot(outside);

  events_.clean_up = true;
  WalkResult result = Drop({coll});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(1, result.song_files_converted);
  EXPECT_EQ(4, result.entries_skipped);
  EXPECT_EQ(1u, DecoderFolders().size());  // the real song folder's
  for (const Link& l : links) {
    EXPECT_EQ(1u, events_.NotesOf(NoteKind::kLinkNotWalked, Join(coll, l.name)).size()) << l.name;
    EXPECT_TRUE(IsLink(Join(coll, l.name))) << l.name;
  }
  EXPECT_EQ(1, result.xa_files_kept);
  EXPECT_TRUE(IsLink(Join(real_folder, "far.XA")));
  EXPECT_FALSE(testfs::Exists(Join(real_folder, "drum.XA")));

  EXPECT_EQ(std::vector<std::string>{}, promise::Differences(before, promise::Snapshot(outside)));
  EXPECT_EQ(kXaSong, testfs::ReadBytes(Join(top_, "TOP.KSQ")));
  EXPECT_EQ("xa above", testfs::ReadBytes(Join(top_, "drum.XA")));
  EXPECT_FALSE(testfs::Exists(Join(top_, "TOP.KS_")));
  EXPECT_TRUE(Converted(real));
}

// A song folder another run holds is waited for, with a note, and then
// handled; one that cannot be taken is left alone.
TEST_F(WalkTest, WaitsForABusySongFolderAndLeavesOneItCannotTake) {
  std::string coll = Folder(Join(top_, "coll"));
  std::string song = SongFolder(Join(coll, "1"));
  const std::string folder = Join(coll, "1");
  std::atomic<bool> held{false};
  std::thread other([&] {
    bool busy = false;
    os::FolderLock* lock = os::SystemOs().LockFolder(folder.c_str(), false, &busy, nullptr);
    held = lock != nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(held ? 300 : 0));
    os::SystemOs().UnlockFolder(lock);
  });
  while (!held) std::this_thread::yield();
  WalkResult result = Drop({coll});
  other.join();
  EXPECT_TRUE(result.ok());
  EXPECT_TRUE(Converted(song));
  ASSERT_EQ(1u, events_.notes.size()) << testing::PrintToString(events_.Lines("note"));
  EXPECT_EQ(1u, events_.NotesOf(NoteKind::kFolderBusy, folder).size());

  events_.Clear();
  std::string second = SongFolder(Join(coll, "2"));
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  faults.FailFrom(os::CallKind::kLock, 1);
  events_.clean_up = true;
  result = Drop({coll});
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(Converted(second));
  EXPECT_TRUE(testfs::Exists(Join(Join(coll, "2"), "drum.XA")));
  // The collection folder itself ("."), 1 and 2.
  EXPECT_EQ(3u, events_.notes.size());
  for (const WalkNote& note : events_.notes) EXPECT_EQ(NoteKind::kFolderNotTaken, note.kind);
}

}  // namespace

namespace {

// The clean-up checks the XA file as it is then, not as the decoder read it.
TEST_F(WalkTest, AnXaFileThatChangesAfterItsDecodeStays) {
  std::string coll = Folder(Join(top_, "coll"));
  const std::string folder = Join(coll, "1"), xa = Join(folder, "drum.XA");
  SongFolder(folder);
  events_.clean_up = true;
  // Another recording of the same length, put there once the decoder is done.
  events_.before_clean_up = [&] { testfs::WriteBytes(xa, XaBytes(0.05, 1, 700)); };
  WalkResult result = Drop({coll});
  EXPECT_EQ(1, result.decoder_runs);
  EXPECT_EQ(0, result.xa_files_deleted);
  EXPECT_EQ(XaBytes(0.05, 1, 700), testfs::ReadBytes(xa));
  ASSERT_EQ(1u, events_.notes.size()) << testing::PrintToString(events_.Lines("note"));
  const Reason* why = events_.FileWhy(NoteKind::kXaKept, folder, "drum.XA");
  ASSERT_TRUE(Says(why, Problem::kSamplesDiffer, Subject::kWav));
  EXPECT_EQ(1u, why->first_sample);
}

// A file under the WAV name that a conversion would name, beside its XA file,
// that is not what the decoder makes of that XA file, is the user's: the song
// files that would name it stay as they are, it stays as it is, and the dry
// run says so alike. An earlier run's decode is no obstacle.
TEST_F(WalkTest, AWavFileOfTheUsersBesideItsXaFileKeepsTheSongFilesAsTheyAre) {
  const std::string xa = XaBytes(), exact = DecodedWav(xa);
  std::string edited = exact;
  edited[edited.size() - 1] ^= 0x40;
  struct Case {
    const char* folder;
    std::string wav;  // "" for a folder under the WAV name
    Problem cause;    // why it is not our decode; kNone: it is
    std::function<bool(const Reason&)> details;
  };
  const Case cases[] = {
      {"other", DecodedWav(XaBytes(0.05, 1, 700)), Problem::kSamplesDiffer, nullptr},
      {"edited", edited, Problem::kSamplesDiffer,
       [](const Reason& r) { return r.first_sample == 2015; }},
      {"longer", DecodedWav(XaBytes(0.1)), Problem::kLengthDiffers,
       [](const Reason& r) { return r.wav_samples == 4032 && r.xa_samples == 2016; }},
      {"notes", "my notes on the drum\n", Problem::kNotWav, nullptr},
      {"folder", "", Problem::kNotPlainFile, nullptr},
      {"earlier", exact, Problem::kNone, nullptr},
  };
  std::string coll = Folder(Join(top_, "coll"));
  for (const Case& c : cases) {
    const std::string folder = Join(coll, c.folder);
    SongFolder(folder);
    // A second song file naming the same XA file, beside another.
    testfs::WriteBytes(Join(folder, "MORE.KSQ"), "#WAV01 snare.XA\n#WAV02 drum.XA\n");
    testfs::WriteBytes(Join(folder, "snare.XA"), XaBytes(0.05, 1, 300));
    if (c.wav.empty())
      testfs::MakeFolder(Join(folder, "drum.WAV"));
    else
      testfs::WriteBytes(Join(folder, "drum.WAV"), c.wav);
  }
  // A song file naming an XA file that is not there: nothing would replace its WAV file.
  const std::string absent = Folder(Join(coll, "absent"));
  testfs::WriteBytes(Join(absent, "SONG.KSQ"), kXaSong);
  testfs::WriteBytes(Join(absent, "drum.WAV"), "my own drum");
  const promise::Tree before = promise::Snapshot(coll);

  const DryThenReal runs = DryRunThenRun(coll);
  for (const WalkResult& result : runs.result) {
    EXPECT_EQ(2 * 5, result.song_files_failed);
    EXPECT_EQ(2 + 1, result.song_files_converted);
  }
  EXPECT_EQ(runs.failed[0], runs.failed[1]);
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    const std::string folder = Join(coll, c.folder);
    if (c.cause == Problem::kNone) {
      EXPECT_TRUE(Converted(Join(folder, "SONG.KSQ"))) << c.folder;
      EXPECT_EQ(exact, testfs::ReadBytes(Join(folder, "drum.WAV")));
      continue;
    }
    for (const char* song : {"MORE.KSQ", "SONG.KSQ"}) {
      const Reason* why = events_.FailureOf(Join(folder, song));
      ASSERT_TRUE(Says(why, Problem::kExists, Subject::kWav)) << c.folder << " " << song;
      EXPECT_EQ("drum.WAV", why->path);
      EXPECT_EQ("drum.XA", why->of);
      ASSERT_EQ(1u, why->causes.size()) << c.folder;
      EXPECT_EQ(c.cause, why->causes[0].problem) << c.folder << ": " << ReasonText(*why);
      if (c.details) {
        EXPECT_TRUE(c.details(why->causes[0])) << c.folder << ": " << ReasonText(*why);
      }
    }
    EXPECT_EQ(c.wav.empty(), testfs::IsFolder(Join(folder, "drum.WAV"))) << c.folder;
  }
  // The refusing folders are as they were, but the XA files stay with their song files.
  std::vector<std::string> changes = promise::Differences(before, promise::Snapshot(coll));
  for (const std::string& change : changes) {
    EXPECT_TRUE(change.compare(0, 7, "earlier") == 0 || change.compare(0, 6, "absent") == 0)
        << change;
  }
  EXPECT_EQ("my own drum", testfs::ReadBytes(Join(absent, "drum.WAV")));
  EXPECT_TRUE(Converted(Join(absent, "SONG.KSQ")));

  // The undo finds none of the user's files to be a decode of ours.
  events_.Clear();
  WalkOptions undo;
  undo.undo = true;
  Drop({coll}, undo);
  for (const Case& c : cases) {
    const std::string wav = Join(Join(coll, c.folder), "drum.WAV");
    if (c.cause != Problem::kNone && !c.wav.empty()) {
      EXPECT_EQ(c.wav, testfs::ReadBytes(wav)) << c.folder;
    }
  }
  EXPECT_FALSE(testfs::Exists(Join(Join(coll, "earlier"), "drum.WAV")));
  EXPECT_EQ("my own drum", testfs::ReadBytes(Join(absent, "drum.WAV")));
}

// A folder-part line stays as it is, and the XA file it names outlives the
// clean-up of the song folder that holds it, whichever song folder comes first.
TEST_F(WalkTest, AnXaFileNamedThroughAFolderPartOutlivesItsFoldersCleanUp) {
  struct Case {
    const char* user;  // the song folder naming the other's file
    const char* line;
  };
  const Case cases[] = {{"a-user", "../common/hat.XA"}, {"z-user", "../common/./hat.XA"}};
  for (const Case& c : cases) {
    testfs::TempDir dir;
    const std::string coll = Folder(Join(dir.path(), "coll"));
    const std::string user = Folder(Join(coll, c.user)), common = Folder(Join(coll, "common"));
    Folder(Join(user, "snd"));
    const std::string user_text =
        std::string("#WAV01 drum.XA\r\n#WAV02 snd/kick.XA\r\n#WAV03 ") + c.line + "\r\n";
    testfs::WriteBytes(Join(user, "SONG.KSQ"), user_text);
    testfs::WriteBytes(Join(user, "drum.XA"), XaBytes());
    testfs::WriteBytes(Join(Join(user, "snd"), "kick.XA"), XaBytes());
    testfs::WriteBytes(Join(common, "COMMON.KSQ"), "#WAV01 hat.XA\r\n#WAV02 ride.XA\r\n");
    testfs::WriteBytes(Join(common, "hat.XA"), XaBytes(0.05, 1, 300));
    testfs::WriteBytes(Join(common, "ride.XA"), XaBytes(0.05, 1, 700));
    events_.Clear();
    events_.clean_up = true;
    WalkResult result = Drop({coll});
    EXPECT_TRUE(result.ok()) << c.user;
    EXPECT_EQ(2, result.song_files_converted) << c.user;
    EXPECT_EQ("#WAV01 drum.WAV\r\n#WAV02 snd/kick.XA\r\n#WAV03 " + std::string(c.line) + "\r\n",
              testfs::ReadBytes(Join(user, "SONG.KSQ")));
    EXPECT_EQ("#WAV01 hat.WAV\r\n#WAV02 ride.WAV\r\n",
              testfs::ReadBytes(Join(common, "COMMON.KSQ")));
    EXPECT_TRUE(testfs::Exists(Join(common, "hat.XA"))) << c.user;
    EXPECT_TRUE(testfs::Exists(Join(common, "hat.WAV"))) << c.user;
    EXPECT_FALSE(testfs::Exists(Join(common, "ride.XA"))) << c.user;
    EXPECT_FALSE(testfs::Exists(Join(user, "drum.XA"))) << c.user;
    EXPECT_TRUE(testfs::Exists(Join(Join(user, "snd"), "kick.XA"))) << c.user;
    EXPECT_TRUE(Says(events_.FileWhy(NoteKind::kXaKept, common, "hat.XA"),
                     Problem::kNamedThroughFolder, Subject::kXa))
        << testing::PrintToString(events_.Lines("note"));
    const std::vector<WalkNote> elsewhere =
        events_.NotesOf(NoteKind::kXaElsewhereKept, Join(user, "SONG.KSQ"));
    ASSERT_EQ(1u, elsewhere.size()) << testing::PrintToString(events_.Lines("note"));
    ASSERT_EQ(2u, elsewhere[0].files.size());
    EXPECT_EQ("snd/kick.XA", elsewhere[0].files[0].name);
    EXPECT_EQ(c.line, elsewhere[0].files[1].name);
  }
}

// Where the look before any change cannot read a song file, what it names in
// other folders is not known: it is named, and no XA file of the run goes.
TEST_F(WalkTest, NoXaFileGoesWhereASongFileCouldNotBeReadForItsFolderParts) {
  const std::string coll = Folder(Join(top_, "coll"));
  const std::string first = SongFolder(Join(coll, "1")), second = SongFolder(Join(coll, "2"));
  events_.clean_up = true;
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  faults.FailNth(os::CallKind::kOpen, 1);
  WalkResult result = Drop({coll});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(2, result.song_files_converted);
  EXPECT_EQ(0, result.xa_files_deleted);
  ASSERT_EQ(3u, events_.notes.size());
  EXPECT_EQ(NoteKind::kSongFileUnreadable, events_.notes[0].kind);
  const std::string song = events_.notes[0].path;
  EXPECT_TRUE(song == first || song == second) << song;
  for (const char* folder : {"1", "2"}) {
    const Reason* why = events_.FileWhy(NoteKind::kXaKept, Join(coll, folder), "drum.XA");
    ASSERT_TRUE(Says(why, Problem::kThroughFoldersUnknown, Subject::kXa)) << folder;
    EXPECT_EQ(song, why->path);
  }
  EXPECT_TRUE(testfs::Exists(Join(Join(coll, "1"), "drum.XA")));
  EXPECT_TRUE(testfs::Exists(Join(Join(coll, "2"), "drum.XA")));
}

// Once the decoder has run, a song file converted now that names a WAV file
// which is not there is reported, and the run fails.
TEST_F(WalkTest, ASongFileNamingAWavFileThatDidNotComeIsReported) {
  fakedecoder::Arm({record_, 0, true, "NOWAV"});
  const std::string coll = Folder(Join(top_, "coll")), folder = Folder(Join(coll, "1"));
  const std::string song = Join(folder, "SONG.KSQ"), fine = Join(folder, "FINE.KSQ");
  testfs::WriteBytes(song, "#WAV01 drum.XA\n#WAV02 lost.XA\n#WAV03 NOWAV.XA\n#WAV04 lost.XA\n");
  testfs::WriteBytes(fine, kXaSong);
  testfs::WriteBytes(Join(folder, "drum.XA"), XaBytes());
  testfs::WriteBytes(Join(folder, "NOWAV.XA"), XaBytes());
  WalkResult result = Drop({coll});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(2, result.song_files_converted);
  EXPECT_EQ(1, result.song_files_incomplete);
  ASSERT_EQ(1u, events_.notes.size()) << testing::PrintToString(events_.Lines("note"));
  const WalkNote& incomplete = events_.notes[0];
  EXPECT_EQ(NoteKind::kSongFileIncomplete, incomplete.kind);
  EXPECT_EQ(song, incomplete.path);
  EXPECT_EQ(2, incomplete.count);
  const Reason* lost = events_.FileWhy(NoteKind::kSongFileIncomplete, song, "lost.WAV");
  EXPECT_TRUE(Says(lost, Problem::kNotThere, Subject::kXa));
  if (lost) {
    EXPECT_EQ("lost.XA", lost->path);
  }
  EXPECT_TRUE(Says(events_.FileWhy(NoteKind::kSongFileIncomplete, song, "NOWAV.WAV"),
                   Problem::kNotThere, Subject::kDecoder));
  // The next run has nothing left to do there, and says nothing new.
  events_.Clear();
  EXPECT_TRUE(Drop({coll}).ok());
}

// Two XA files whose WAV names are one file as the folder compares names: a
// song file naming either of them would name the other's sound. Natively on a
// file system that tells letter cases apart only the same WAV name is one; on
// Windows (and under Wine over such a folder) letter case never tells apart.
TEST_F(WalkTest, XaFilesSharingAWavFileAsTheFolderComparesNamesAreNeverConverted) {
  const bool ignore_case = os::kSeparator == '\\';
  struct Case {
    const char* folder;
    const char* first;  // made first
    const char* twin;   // then beside it
    bool refused;       // whether the song files naming them are left as they are
  };
  const Case cases[] = {
      {"same-wav", "t.XA", "t.xa", true},
      {"case-only", "a.xa", "A.XA", ignore_case},
  };
  const std::string coll = Folder(Join(top_, "coll"));
  for (const Case& c : cases) {
    const std::string folder = Folder(Join(coll, c.folder));
    testfs::WriteBytes(Join(folder, c.first), XaBytes(0.05, 1, 300));
    if (!MakeCaseTwin(folder, c.twin, XaBytes(0.05, 1, 700)))
      GTEST_SKIP() << "no file here can differ from another in letter case alone";
    testfs::WriteBytes(Join(folder, "ONE.KSQ"), std::string("#WAV01 ") + c.first + "\n");
    testfs::WriteBytes(Join(folder, "TWO.KSQ"), std::string("#WAV01 ") + c.twin + "\n");
    testfs::WriteBytes(Join(folder, "OTHER.KSQ"), kXaSong);
    testfs::WriteBytes(Join(folder, "drum.XA"), XaBytes());
  }
  events_.clean_up = true;
  WalkResult result = Drop({coll});
  int refused = 0;
  const std::vector<std::string> failed = events_.Lines("failed");
  // Whether the song file at `path` was refused for the two XA files decoding to one WAV file.
  const auto refused_for_twins = [&](const std::string& path, const Case& c) {
    const Reason* why = events_.FailureOf(path);
    if (!why || why->problem != Problem::kSharesWav || why->subject != Subject::kWav) return false;
    return std::find(why->names.begin(), why->names.end(), c.first) != why->names.end() &&
           std::find(why->names.begin(), why->names.end(), c.twin) != why->names.end();
  };
  for (const Case& c : cases) {
    const std::string folder = Join(coll, c.folder);
    EXPECT_TRUE(testfs::ReadBytes(Join(folder, "OTHER.KSQ")) != kXaSong) << c.folder;
    for (const char* song : {"ONE.KSQ", "TWO.KSQ"}) {
      const std::string path = Join(folder, song);
      const std::string named = song[0] == 'O' ? c.first : c.twin;
      const bool left = testfs::ReadBytes(path) == "#WAV01 " + named + "\n";
      EXPECT_EQ(c.refused, left) << path;
      if (!c.refused) continue;
      ++refused;
      EXPECT_TRUE(refused_for_twins(path, c)) << path << "\n" << testing::PrintToString(failed);
    }
    // Both sounds stay whatever was decoded.
    EXPECT_TRUE(testfs::Exists(Join(folder, c.first)) && testfs::Exists(Join(folder, c.twin)))
        << c.folder;
    const std::vector<std::string> listed = testfs::List(folder);
    EXPECT_EQ(2, std::count_if(listed.begin(), listed.end(),
                               [&](const std::string& n) {
                                 return os::AsciiUpper(n) == os::AsciiUpper(c.first);
                               }))
        << c.folder;
  }
  EXPECT_EQ(refused, result.song_files_failed);
  EXPECT_EQ(refused == 0, result.ok());
}

}  // namespace
