/*
 * Pins the English sentences word for word. Small helpers build a Reason with the fields its
 * sentence reads, and two tests run tables of reasons and notes through ReasonText and NoteText
 * and compare the whole text. The system messages, such as "stat(X): denied", are made up and
 * passed through unchanged, so no file has to exist. Whoever changes a wording covered here has to
 * change the expected text with it.
 */
#include "app/wording_en.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Builds a reason in one expression so that it can stand in a table row. set fills the fields the
// constructor does not take, such as bytes or names, before the reason is returned.
Reason Make(Problem problem, Subject subject, const std::string& path,
            std::function<void(Reason*)> set = nullptr) {
  Reason r(problem, subject, path);
  // The default argument makes an empty std::function, and calling one of those throws
  // std::bad_function_call.
  if (set) set(&r);
  return r;
}

// path may stay empty because the sentences about kBackup and kIt do not print it.
Reason WithSystem(Problem problem, Subject subject, const std::string& path = "") {
  return Make(problem, subject, path, [](Reason* r) { r->system = "stat(X): denied"; });
}

// Lets one call cover a mix of subject, entry type and path. The path is left empty where the
// sentence has a form without one, as "a link" for kXa.
Reason Entry(Subject subject, EntryType entry, const std::string& path = "") {
  return Make(Problem::kNotPlainFile, subject, path, [=](Reason* r) { r->entry = entry; });
}

// Gives a reason about a lost read-only attribute with a fixed chmod error in system; after picks
// the sentence for each way the operation can end.
Reason Lost(Subject subject, Outcome after, const std::string& path) {
  return Make(Problem::kReadOnlyLost, subject, path, [=](Reason* r) {
    r->after = after;
    r->system = "chmod(X): denied";
    // Of the three outcomes, kFailed alone prints a cause, and it puts it first. The cause names
    // S.KS_ whichever file is reported, so the S.KSQ row also shows that the two texts are joined
    // as they are.
    if (after == Outcome::kFailed) r->causes = {Reason::System("unlink(S.KS_): busy")};
  });
}

// What ksqconv prints for each problem, about each subject it is said of.
TEST(WordingEn, EveryProblemSaysWhatWentWrongWithWhat) {
  // The subject of a row matters as much as its problem, so a problem comes up again for subjects
  // that change its sentence. The order of the rows has no meaning. A new wording for some subject
  // belongs here as a row of its own.
  const struct {
    Reason reason;
    const char* text;
  } cases[] = {
      {Reason::System("open(S.KSQ): denied"), "open(S.KSQ): denied"},
      {Entry(Subject::kSongFile, EntryType::kLink, "S.KSQ"),
       "S.KSQ is a link, which is not followed"},
      {Entry(Subject::kBackup, EntryType::kLink, "S.KS_"),
       "S.KS_ is a link, which is not followed"},
      {Entry(Subject::kBackup, EntryType::kLink), "its backup copy is a link"},
      {Entry(Subject::kIt, EntryType::kLink), "it is a link"},
      {Entry(Subject::kXa, EntryType::kLink), "a link"},
      {Entry(Subject::kWav, EntryType::kLink, "a.WAV"), "a.WAV is a link"},
      {Entry(Subject::kXa, EntryType::kLink, "a.XA"), "a.XA is a link"},
      {Entry(Subject::kSongFile, EntryType::kFolder, "S.KSQ"), "S.KSQ is a folder"},
      {Entry(Subject::kBackup, EntryType::kOther, "S.KS_"), "S.KS_ is no plain file"},
      {Entry(Subject::kIt, EntryType::kOther), "it is no plain file"},
      {Entry(Subject::kWav, EntryType::kOther, "a.WAV"), "a.WAV is no file"},
      {Make(Problem::kExists, Subject::kBackup, "S.KS_"), "the backup copy S.KS_ exists already"},
      {Make(Problem::kExists, Subject::kBackup, "S.KS_",
            [](Reason* r) { r->entry = EntryType::kLink; }),
       "the backup copy S.KS_ exists already (a link)"},
      {Make(Problem::kExists, Subject::kWav, "drum.WAV",
            [](Reason* r) {
              // of names the XA file, and the cause is a whole reason, so the expected text shows
              // one sentence inside another: "(drum.WAV is empty)".
              r->of = "drum.XA";
              r->causes = {Make(Problem::kEmpty, Subject::kWav, "drum.WAV")};
            }),
       "drum.WAV is there already and is not what the decoder makes of drum.XA (drum.WAV is "
       "empty): left as it is, and so is the song file"},
      {Make(Problem::kNoBackupName, Subject::kSongFile, "S.KS_"),
       "the song file name ends in \"_\", so its backup copy would bear the same name"},
      {Make(Problem::kNoFolder, Subject::kSongFile, "S.KSQ"),
       "no folder in the song file path S.KSQ"},
      {Make(Problem::kTooLong, Subject::kTemporary, "S.KSQ"),
       "the path of a temporary file beside S.KSQ would be too long"},
      {Make(Problem::kTooLong, Subject::kWav, "a.WAV",
            [](Reason* r) {
              // With name_only set the text says "name"; the next row leaves it alone and expects
              // "path" with its own figures, 270 against 259.
              r->name_only = true;
              r->bytes = 300;
              r->most = 250;
            }),
       "the decoder could not make a.WAV: the name has 300 bytes, at most 250 fit"},
      {Make(Problem::kTooLong, Subject::kWav, "F/a.WAV",
            [](Reason* r) {
              r->bytes = 270;
              r->most = 259;
            }),
       "the decoder could not make F/a.WAV: the path has 270 bytes, at most 259 fit"},
      {Make(Problem::kTooLong, Subject::kDecoder, "F"), "its command line would be too long for F"},
      {Make(Problem::kTooLong, Subject::kFolder, "F"), "the search path for F would be too long"},
      {Make(Problem::kTooLong, Subject::kEntry, ""), "a path in it would be too long"},
      {Make(Problem::kTooLong, Subject::kXa, ""), "path too long"},
      {Make(Problem::kNoFreeName, Subject::kTemporary, "S.KSQ"),
       "no free name for a temporary file beside S.KSQ"},
      {Lost(Subject::kBackup, Outcome::kUndone, "S.KS_"),
       "the backup copy could not keep the read-only attribute: chmod(X): denied"},
      {Lost(Subject::kBackup, Outcome::kDone, "S.KS_"),
       "converted, but its backup copy S.KS_ could not get back the read-only attribute: "
       "chmod(X): denied"},
      {Lost(Subject::kSongFile, Outcome::kUndone, "S.KSQ"),
       "left as it was, but without its read-only attribute: chmod(X): denied"},
      {Lost(Subject::kSongFile, Outcome::kDone, "S.KSQ"),
       "removed, but the song file lost its read-only attribute: chmod(X): denied"},
      {Lost(Subject::kBackup, Outcome::kFailed, "S.KS_"),
       "unlink(S.KS_): busy; the backup copy S.KS_ lost its read-only attribute on the way: "
       "chmod(X): denied"},
      {Lost(Subject::kSongFile, Outcome::kFailed, "S.KSQ"),
       "unlink(S.KS_): busy; S.KSQ lost its read-only attribute on the way: chmod(X): denied"},
      {Make(Problem::kNotTheConversion, Subject::kBackup, "S.KS_"),
       "it is not what the conversion made of S.KS_: changed since, or converted by another "
       "program"},
      {Make(Problem::kXaFilesGone, Subject::kBackup, "",
            [](Reason* r) {
              // Each pair is the missing XA file, then the WAV file that remains. Swapped, the
              // sentence would claim the opposite.
              r->gone = {{"a.XA", "a.WAV"}, {"b.XA", "b.WAV"}};
            }),
       "the XA files its backup copy names are gone: a.XA (only a.WAV is there), b.XA (only "
       "b.WAV is there)"},
      {Make(Problem::kMaybeGone, Subject::kBackup, "",
            [](Reason* r) { r->names = {"1", "2", "3", "4", "5", "6", "7"}; }),
       "the folder's files could not all be listed, so 1, 2, 3, 4, 5 ... (+2) may be gone with "
       "only the WAV file left"},
      {Make(Problem::kSharesWav, Subject::kWav, "a.WAV",
            [](Reason* r) {
              // Two names that differ in case alone, the situation the sentence is about. Both are
              // listed, with no "(+n)" after them.
              r->names = {"a.xa", "A.XA"};
            }),
       "a.xa, A.XA would all decode to a.WAV, one file where names compare as here: left as it "
       "is"},
      {Make(Problem::kSharesWav, Subject::kXa, "a.WAV"),
       "another XA file of the folder decodes to a.WAV"},
      {Make(Problem::kExitStatus, Subject::kDecoder, "F", [](Reason* r) { r->exit_status = 2; }),
       "it ended with status 2"},
      {Make(Problem::kReadOnly, Subject::kXa, ""), "read-only"},
      {Make(Problem::kNoWavName, Subject::kXa, ""), "no WAV name for it"},
      {Make(Problem::kNamedBySong, Subject::kXa, ""), "a song file still names it"},
      {Make(Problem::kNamedBySong, Subject::kWav, ""), "a song file names it"},
      {Make(Problem::kNamedThroughFolder, Subject::kXa, ""),
       "a song file names it through a folder part"},
      {Make(Problem::kThroughFoldersUnknown, Subject::kXa, "S.KSQ"),
       "which XA files song files name through a folder part is not known: cannot read S.KSQ"},
      {Make(Problem::kNotThere, Subject::kXa, "a.XA"), "no XA file a.XA"},
      {Make(Problem::kNotThere, Subject::kWav, "a.WAV"), "no a.WAV"},
      {Make(Problem::kNotThere, Subject::kDecoder, ""), "the decoder did not make it"},
      {WithSystem(Problem::kUnqueried, Subject::kWav, "a.WAV"),
       "cannot look at a.WAV: stat(X): denied"},
      {WithSystem(Problem::kUnqueried, Subject::kXa, "a.XA"),
       "cannot look at a.XA: stat(X): denied"},
      {WithSystem(Problem::kUnqueried, Subject::kBackup),
       "cannot look at its backup copy: stat(X): denied"},
      {WithSystem(Problem::kUnqueried, Subject::kIt), "cannot look at it: stat(X): denied"},
      {Make(Problem::kUnqueried, Subject::kEntry, ""), "an entry of it could not be looked at"},
      {Make(Problem::kUnqueried, Subject::kSongFile, ""), "a song file could not be looked at"},
      {Make(Problem::kUnreadable, Subject::kFolderSongFile, ""),
       "a song file of the folder could not be read, so it may name it"},
      {Make(Problem::kUnreadable, Subject::kSongFile, ""), "a song file could not be read"},
      {Make(Problem::kUnreadable, Subject::kBackup, ""), "a backup copy could not be read"},
      {Make(Problem::kSearchStopped, Subject::kXa, ""), "the folder's search stopped"},
      {Make(Problem::kSearchStopped, Subject::kSongFile, ""),
       "the search for its song files stopped"},
      {Make(Problem::kSearchStopped, Subject::kFolder, ""), "its files could not be listed"},
      {Make(Problem::kNotConverted, Subject::kFolderSongFile, ""),
       "a song file of the folder was not converted"},
      {Make(Problem::kFailed, Subject::kDecoder, ""), "the decoder failed"},
      {Make(Problem::kNotOurDecode, Subject::kXa, "a.XA",
            [](Reason* r) { r->causes = {Make(Problem::kNotWav, Subject::kWav, "a.WAV")}; }),
       "not shown to be our decode of a.XA: a.WAV is no WAV file"},
      {Make(Problem::kEmpty, Subject::kWav, "a.WAV"), "a.WAV is empty"},
      {Make(Problem::kUndecodable, Subject::kXa, "", [](Reason* r) { r->detail = "bad sector"; }),
       "cannot tell what it decodes to: bad sector"},
      {Make(Problem::kManyStreams, Subject::kWav, "a.WAV", [](Reason* r) { r->streams = 3; }),
       "it holds 3 audio streams, of which a.WAV has one alone"},
      {Make(Problem::kLayoutDiffers, Subject::kWav, "a.WAV"),
       "a.WAV is no WAV file as our decoder writes one (16-bit PCM behind a 44-byte header)"},
      {Make(Problem::kFormatDiffers, Subject::kWav, "a.WAV",
            [](Reason* r) {
              // The order is channels, rate, bits. The WAV file's 16 is not printed; the 2
              // channels of the XA file become "stereo", while the WAV file's 1 stays a number.
              r->wav = {1, 44100, 16};
              r->xa = {2, 37800, 4};
            }),
       "a.WAV has 1 channels at 44100 Hz, the XA file stereo 37800 Hz 4-bit"},
      {Make(Problem::kSizeDisagrees, Subject::kWav, "a.WAV",
            [](Reason* r) {
              // The two sizes differ, so a sentence that took one for the other would fail the
              // comparison.
              r->header_bytes = 1000;
              r->file_bytes = 500;
            }),
       "a.WAV is incomplete: its header says 1000 bytes, the file has 500"},
      {Make(Problem::kLengthDiffers, Subject::kWav, "a.WAV",
            [](Reason* r) {
              r->wav_samples = 10;
              r->xa_samples = 20;
            }),
       "a.WAV holds 10 samples, the XA file 20"},
      {Make(Problem::kSamplesDiffer, Subject::kWav, "a.WAV",
            [](Reason* r) { r->first_sample = 7; }),
       "a.WAV holds other samples than the XA file decodes to, the first at sample 7"},
      {Make(Problem::kDecodeLoses, Subject::kXa, "",
            [](Reason* r) {
              // sector is set though the English sentence leaves it out; the Japanese one prints
              // it.
              r->sector = 4;
              r->detail = "a sector in error";
            }),
       "its decode would lose part of it (a sector in error)"},
  };
  // A std::string compared with a const char* compares the characters, not the pointers.
  // EXPECT_EQ, unlike ASSERT_EQ, goes on after a mismatch, so one run shows all the sentences of
  // the table that are wrong.
  for (const auto& c : cases) EXPECT_EQ(c.text, ReasonText(c.reason));
}

// A note names its folder or file, its count and its files with their reasons.
TEST(WordingEn, NotesNameWhatTheyAreAboutWithTheirFilesAndReasons) {
  // Kind, path, own reason, count and files, in that order. The count is 7 while two files are
  // added below, as in a note that keeps some of its files and just counts the others.
  WalkNote kept{NoteKind::kXaKept, "F", Reason(), 7, {}};
  // One file has a reason that needs no path, the other a reason that names a different file, so
  // both forms are seen in brackets.
  kept.files = {{"a.XA", Reason(Problem::kReadOnly, Subject::kXa)},
                {"b.XA", Reason(Problem::kNotThere, Subject::kWav, "b.WAV")}};
  // The 5 is the count of 7 less the 2 files listed. The note's own reason is not printed for this
  // kind.
  EXPECT_EQ("7 XA file(s) kept in F: a.XA (read-only), b.XA (no b.WAV) ... (+5)", NoteText(kept));
  // These rows cover notes with a reason of their own and notes with files. A count of 0 and an
  // empty file list stand where the sentence uses neither.
  const struct {
    WalkNote note;
    const char* text;
  } cases[] = {
      {{NoteKind::kDecoderFailed,
        "F",
        [] {
          // exit_status is no constructor argument, so a lambda called on the spot builds the
          // reason inside the initializer.
          Reason r(Problem::kExitStatus, Subject::kDecoder, "F");
          r.exit_status = 2;
          return r;
        }(),
        0,
        {}},
       "the decoder failed in F: it ended with status 2"},
      {{NoteKind::kSongFileUnreadable, "F/S.KSQ", Reason::System("read(F/S.KSQ): bad"), 0, {}},
       "cannot read the song file F/S.KSQ: read(F/S.KSQ): bad"},
      {{NoteKind::kNotRestored, "S.KSQ", Reason(Problem::kNotPlainFile, Subject::kIt), 0, {}},
       "not restored: S.KSQ: it is no plain file"},
      {{NoteKind::kBackupOrphaned, "F", Reason(), 1, {{"S.KS_", Reason()}}},
       "left alone, 1 backup copy in F with no song file of that name beside: S.KS_"},
      {{NoteKind::kLeftoversStuck,
        "F",
        Reason(),
        1,
        {{"~kqv0001.tmp", Reason::System("unlink(F/~kqv0001.tmp): busy")}}},
       "cannot remove 1 temporary file(s) an interrupted run left in F: ~kqv0001.tmp "
       "(unlink(F/~kqv0001.tmp): busy)"},
  };
  // The row with one orphaned backup expects "1 backup copy", which pins the singular; its file
  // has an empty reason and so is listed without brackets.
  for (const auto& c : cases) EXPECT_EQ(c.text, NoteText(c.note));
}

}  // namespace
