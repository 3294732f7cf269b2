/*
 * Checks the window's Japanese texts in two ways. The sweeping tests fill reasons and notes with
 * recognisable marks, build the English and the Japanese text of each, and demand that a mark
 * shown in English is shown in Japanese too. They then strip the marks and allowed names and look
 * at the bytes left, which must hold no ASCII letter and at least one non-ASCII byte. The
 * remaining tests compare whole strings for chosen inputs, which pins down counts, punctuation and
 * times.
 */
#include "app/wording_ja.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/wording_en.h"

namespace {

// Details no wording has of its own, so that what is left of a text once they
// are taken out is the wording alone.
const char kPath[] = "<path>";
const char kDetail[] = "<detail>";
const char kSystem[] = "<system>";
const char kName1[] = "<name1>";
const char kName2[] = "<name2>";
const char kCause[] = "<cause>";
// Names of programs and formats, which the Japanese texts spell as they are.
const char* const kNames[] = {"XA.EXE", "XA", "WAV", "PCM", "Hz"};

// Each number has four digits and differs from the others, so finding one in a text can't be a
// match inside another. A number added here should keep to that.
const uint64_t kNumbers[] = {9011, 9022, 9033, 9044, 9055, 9066, 9077, 9088, 9099, 9111, 9122};

// A reason with every detail set to a mark of its own.
Reason Full(Problem problem, Subject subject = Subject::kIt, EntryType entry = EntryType::kOther,
            Outcome after = Outcome::kUndone) {
  Reason r(problem, subject, kPath);
  r.detail = kDetail;
  r.system = kSystem;
  r.entry = entry;
  r.after = after;
  r.of = kName1;
  // The first three numbers serve twice: bytes and xa_samples are both 9011, most and first_sample
  // both 9022, exit_status and sector both 9033.
  r.bytes = kNumbers[0];
  r.most = kNumbers[1];
  r.exit_status = static_cast<int>(kNumbers[2]);
  r.streams = static_cast<int>(kNumbers[3]);
  r.header_bytes = kNumbers[4];
  r.file_bytes = kNumbers[5];
  // The 16 here and the 2 below are not in kNumbers, so ExpectSameDetails doesn't look for them.
  r.wav = {static_cast<int>(kNumbers[6]), static_cast<int>(kNumbers[7]), 16};
  r.xa = {2, static_cast<int>(kNumbers[8]), static_cast<int>(kNumbers[9])};
  r.wav_samples = kNumbers[10];
  r.xa_samples = kNumbers[0];
  r.first_sample = kNumbers[1];
  r.sector = kNumbers[2];
  r.names = {kName1, kName2};
  r.gone = {{kName1, kName2}};
  r.causes = {Reason::System(kCause)};
  return r;
}

// Searches from the start again after each removal, so a part formed by the joined ends goes too.
// `part` must not be empty: an empty string is found every time and the loop would not end.
void Erase(std::string* text, const std::string& part) {
  for (size_t at; (at = text->find(part)) != std::string::npos;) text->erase(at, part.size());
}

// The text without the details and names: Japanese words, no English ones.
std::string Wording(std::string text) {
  for (const char* part : {kPath, kDetail, kSystem, kName1, kName2, kCause}) Erase(&text, part);
  for (uint64_t n : kNumbers) Erase(&text, std::to_string(n));
  // The order of kNames matters: with "XA" taken out before "XA.EXE", ".EXE" would stay behind and
  // count as English.
  for (const char* name : kNames) Erase(&text, name);
  return text;
}

// Letters outside double-byte characters: the Windows build's texts are
// Shift-JIS, whose second bytes may look like ASCII letters.
bool HasAsciiLetter(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
#ifdef _WIN32
    // A lead byte of a double-byte character: the extra step passes over its second byte. Katakana
    // "a" is 0x83 0x41, and 0x41 alone would read as 'A'. Half-width katakana, 0xA1 to 0xDF, are
    // single bytes and so not in these ranges.
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      ++i;
      continue;
    }
#endif
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

// The cast is needed where char is signed: such a byte would be negative and never reach 0x80.
bool HasNonAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Every detail the English text shows, the Japanese one shows too.
void ExpectSameDetails(const std::string& english, const std::string& japanese,
                       const std::string& what) {
  std::vector<std::string> details = {kPath, kDetail, kSystem, kName1, kName2, kCause};
  for (uint64_t n : kNumbers) details.push_back(std::to_string(n));
  for (const std::string& d : details) {
    // The demand goes one way: a detail the English text leaves out is not asked of the Japanese
    // one, which may also show more.
    if (english.find(d) != std::string::npos) {
      EXPECT_NE(std::string::npos, japanese.find(d)) << what << " lacks " << d << ": " << japanese;
    }
  }
}

// Every problem about every subject, whatever its entry and outcome.
TEST(WordingJa, EveryReasonIsJapaneseWithItsDetails) {
  // Value 0 is left out, and kCount is an exclusive bound. The subject loop below includes kEntry,
  // so a subject placed after kEntry would not be reached.
  for (int p = 1; p < static_cast<int>(Problem::kCount); ++p) {
    for (int s = 0; s <= static_cast<int>(Subject::kEntry); ++s) {
      for (EntryType entry : {EntryType::kOther, EntryType::kLink, EntryType::kFolder}) {
        for (Outcome after : {Outcome::kUndone, Outcome::kDone, Outcome::kFailed}) {
          const Reason r = Full(static_cast<Problem>(p), static_cast<Subject>(s), entry, after);
          const std::string text = ReasonTextJa(r);
          const std::string what = "problem " + std::to_string(p) + " subject " +
                                   std::to_string(s) + " entry " +
                                   std::to_string(static_cast<int>(entry)) + " after " +
                                   std::to_string(static_cast<int>(after));
          ExpectSameDetails(ReasonText(r), text, what);
          // A failed call is the system's own text, in the user's language.
          if (r.problem == Problem::kCallFailed) {
            EXPECT_EQ(kSystem, text);
            // The checks below can't apply here: Wording would take out "<system>" and leave an
            // empty text, which has no Japanese.
            continue;
          }
          const std::string words = Wording(text);
          EXPECT_FALSE(HasAsciiLetter(words)) << what << " has English: " << text;
          EXPECT_TRUE(HasNonAscii(words)) << what << " has no Japanese: " << text;
        }
      }
    }
  }
}

TEST(WordingJa, EveryNoteIsJapaneseWithItsReasonAndFiles) {
  for (int k = 0; k < static_cast<int>(NoteKind::kCount); ++k) {
    WalkNote note{static_cast<NoteKind>(k), kPath, Full(Problem::kCallFailed), 7, {}};
    // These kinds are tested with a list of files, each with its own reason, in place of one
    // reason for the whole note. The other kinds keep the failed call's reason, so "<system>" is
    // the mark looked for in their text.
    if (note.kind == NoteKind::kXaKept || note.kind == NoteKind::kWavKept ||
        note.kind == NoteKind::kWavRemoved || note.kind == NoteKind::kWavToRemove ||
        note.kind == NoteKind::kSoundsMissing || note.kind == NoteKind::kXaElsewhereKept ||
        note.kind == NoteKind::kSongFileIncomplete) {
      note.files = {{"A.XA", Full(Problem::kReadOnly, Subject::kXa)},
                    {"B.XA", Full(Problem::kNotThere, Subject::kWav)}};
      note.why = Reason();
    }
    const std::string text = NoteTextJa(note), what = "note " + std::to_string(k);
    ExpectSameDetails(NoteText(note), text, what);
    // The path is required of every kind, whether or not the English text shows it.
    EXPECT_NE(std::string::npos, text.find(kPath)) << what << ": " << text;
    std::string names = text;
    // The file names go before Wording runs: it would cut only "XA" out of "A.XA", and the "A"
    // left over would count as English.
    Erase(&names, "A.XA");
    Erase(&names, "B.XA");
    const std::string words = Wording(names);
    EXPECT_FALSE(HasAsciiLetter(words)) << what << " has English: " << text;
    EXPECT_TRUE(HasNonAscii(words)) << what << " has no Japanese: " << text;
  }
}

// The kept files of a note: each with its reason, then how many more there are.
TEST(WordingJa, KeptFilesNamedThenCounted) {
  // The count is 7 but only two files are listed, so both languages must end with 7 - 2 = 5 more.
  WalkNote note{NoteKind::kXaKept, "F", Reason(), 7, {}};
  note.files = {{"a.XA", Reason(Problem::kReadOnly, Subject::kXa)},
                {"b.XA", Reason(Problem::kNotThere, Subject::kWav, "b.WAV")}};
  EXPECT_EQ(
      "XAファイルを残しました (7個): F: a.XA (読み取り専用です)、b.XA (b.WAVがありません)、"
      "ほか5個",
      NoteTextJa(note));
  EXPECT_EQ("7 XA file(s) kept in F: a.XA (read-only), b.XA (no b.WAV) ... (+5)", NoteText(note));
}

TEST(WordingJa, AFailedConversionSaysWhyInJapanese) {
  EXPECT_EQ("変換できませんでした: バックアップ先のファイルがすでにあります: S.KS_",
            SongFileFailedTextJa(Reason(Problem::kExists, Subject::kBackup, "S.KS_")));
  // A system error keeps the system's own words.
  EXPECT_EQ("変換できませんでした: open(S.KSQ): denied",
            SongFileFailedTextJa(Reason::System("open(S.KSQ): denied")));
}

}  // namespace

namespace {

// Starts from a default WalkResult, so a case sets just the counters it is about and the rest keep
// their defaults.
WalkResult Result(std::function<void(WalkResult*)> set) {
  WalkResult r;
  set(&r);
  return r;
}

TEST(WordingJa, TheSummarySaysWhatTheRunDidAndWhatWentWrong) {
  struct Case {
    WalkResult result;
    bool undo;
    std::string text;
  } cases[] = {
      {WalkResult(), false, "完了 (0:07): 変換するものはありませんでした"},
      {WalkResult(), true, "完了 (0:07): 元に戻すものはありませんでした"},
      {Result([](WalkResult* r) {
         r->song_files_converted = 3;
         r->decoder_runs = 2;
         r->xa_files_deleted = 9;
         r->xa_files_kept = 1;
       }),
       false,
       "完了 (0:07): 曲データ3個を変換し、2フォルダをデコードし、XAファイル9個を削除し、XAファイル1個を残しました"},
      {Result([](WalkResult* r) {
         r->song_files_converted = 1;
         r->decoder_runs = 2;
         // Failed runs are taken off the decoded folders: 2 runs with 1 failure read as 1 folder
         // decoded, and the failure is named in the second sentence.
         r->decoder_failures = 1;
         r->song_files_failed = 2;
         // Changes the opening word from finished to stopped; the counts are still told.
         r->stopped = true;
       }),
       false,
       "中止しました (0:07): 曲データ1個を変換し、1フォルダをデコードしました。"
       "うまくいかなかったもの: 変換できなかった曲データ2個、デコーダーの失敗1回（理由はツリーにあります）"},
      {Result([](WalkResult* r) { r->entries_skipped = 4; }), false,
       "完了 (0:07): うまくいかなかったもの: 飛ばしたもの4個（理由はツリーにあります）"},
      {Result([](WalkResult* r) {
         r->song_files_restored = 2;
         r->wav_files_removed = 5;
         r->song_files_unrestored = 1;
       }),
       true,
       "完了 (0:07): 曲データ2個を元に戻し、WAVファイル5個を削除しました。"
       "うまくいかなかったもの: 元に戻せなかった曲データ1個（理由はツリーにあります）"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, SummaryTextJa(c.result, c.undo, 7));
  // 3723 seconds are 3600 + 2 * 60 + 3, shown as 1:02:03. The 7 seconds above give 0:07, with no
  // hours part.
  EXPECT_EQ("完了 (1:02:03): 変換するものはありませんでした",
            SummaryTextJa(WalkResult(), false, 3723));
}

TEST(WordingJa, TheProgressCountsSongFoldersAndNamesTheOneAtWork) {
  RunProgress p;
  p.done = 12;
  p.found = 200;
  p.seconds = 65;
  // `current` is still empty here, so the text must end after the time, with no separator left
  // hanging. 65 seconds read as 1:05.
  EXPECT_EQ("処理中… 曲フォルダ 12/200、経過 1:05", ProgressTextJa(p));
  p.current = "Z:\\col\\s13";
  // Stopping changes only the opening words; the counts and time stay, and the folder at work now
  // follows them.
  p.stopping = true;
  EXPECT_EQ("中止しています… 曲フォルダ 12/200、経過 1:05、Z:\\col\\s13", ProgressTextJa(p));
}

}  // namespace
