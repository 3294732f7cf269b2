// Why something was not done, as a kind with its details, so that each front
// end words it in its own language: ksqconv in English (ReasonText here), the
// window in Japanese (app/wording_ja.h). A failed system call is the kind
// kSystem with the platform layer's line, whose text the system gives in the
// user's language.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class ReasonKind {
  kNone,
  kSystem,  // system: the layer's "CALL(PATH): TEXT"
  // The song file rewrite refuses (path: the song file unless said).
  kBackupNameIsSongName,  // its name ends in "_"
  kSongFileIsLink,        // (a backup copy too, for the undo)
  kIsFolder,              // (a backup copy too, for the undo)
  kNotPlainFile,          // a pipe, device or other entry (a backup copy too)
  kBackupIsLink,          // path: the backup copy path
  kBackupExists,          // path: the backup copy path, holding other bytes
  kNoFolderInPath,        //
  kTemporaryPathTooLong,  //
  kNoFreeTemporaryName,   //
  kBackupLostReadOnly,    // path: the backup copy; system: why; the call was undone
  // path: the backup copy; system: why; the song file stays converted, and its
  // backup copy holds its bytes without that attribute
  kConvertedBackupNotReadOnly,
  kSongLostReadOnly,  // system: why; the call was undone, the attribute lost on the way
  kWavNameTooLong,    // path: the WAV name; numbers: its bytes, the most that fit
  kWavPathTooLong,    // path: the WAV file's path; numbers: its bytes, the most that fit
  kWavInTheWay,       // path: a WAV name there already; names: its XA file; causes: why
                      // it is not what the decoder makes of it
  kWavTwins,          // path: the WAV name; names: the XA files of the folder that all decode
                      // to it, where names compare as the folder compares them
  // The decoder run (path: the song folder).
  kDecoderCommandTooLong,  //
  kDecoderStatus,          // numbers: its exit status
  // Why an XA file of the clean-up stays (path: the WAV name where one is said;
  // kWavUnqueried is the undo's too, path: the XA file).
  kXaIsLink,              //
  kXaReadOnly,            //
  kNoWavName,             // its name does not end in "XA"
  kPathTooLong,           //
  kWavShared,             // another XA file of the folder decodes to the same WAV name
  kStillNamed,            // a song file still names it
  kNoWav,                 //
  kWavUnqueried,          // system: why
  kWavNotAFile,           //
  kWavEmpty,              //
  kXaUnreadable,          // detail: the decoder's reason or the system's line
  kManyStreams,           // numbers: the audio streams of the XA file
  kNotWav,                //
  kWavHeaderDisagrees,    // numbers: the bytes its header says, the file's bytes
  kWavHeaderDiffers,      // laid out otherwise than our decoder's (other chunks, no 16-bit PCM)
  kWavFormatDiffers,      // numbers: its channels and rate; the XA file's channels, rate, bits
  kWavLengthDiffers,      // numbers: its samples per channel, the XA file's
  kWavSamplesDiffer,      // numbers: the first sample (per channel, from 0) that differs
  kDecodeLoses,           // numbers: the XA file's sector (from 0); detail: what is lost there
  kFolderSearchStopped,   // the folder's search stopped before all were listed
  kSongFileNotConverted,  // a song file of the folder was not converted
  kSongFileUnread,        // a song file of the folder could not be read for what it names
  kDecoderFailed,         // the decoder failed in the folder
  kSearchPathTooLong,     // path: the folder
  kNamedThroughFolder,    // a song file of the drop names it through a folder part
  kNamesThroughFoldersUnknown,  // path: the song file or folder that could not be read for them
  // Why a WAV name of a converted song file is not there (the file: the WAV name).
  kXaNotThere,       // path: the XA file named
  kDecoderMadeNone,  //
  // The undo: why a song file stays converted (path: the song file unless said).
  kBackupUnqueried,    // path: the backup copy; system: why it could not be looked at
  kBackupCopyIsLink,   //
  kItIsLink,           //
  kItIsNotPlain,       //
  kNotTheConversion,   // path: the backup copy, whose conversion the song file is not
  kXaFilesGone,        // names: each XA file gone and the WAV file left of it, in turn
  kMaybeGone,          // names: the XA files not found, the folder listed in part
  kSpareLostReadOnly,  // system: why; the spare backup copy is removed all the same
  // The undo: why a WAV file stays (path: the XA file where one is said).
  kUndoSearchStopped,     // the search for the folder's song files stopped
  kUndoEntryUnqueried,    // an entry of the folder could not be looked at
  kUndoPathTooLong,       // a path in the folder would be too long
  kUndoFilesUnlisted,     // the folder's files could not be listed
  kUndoSongUnqueried,     // a song file could not be looked at
  kUndoSongUnreadable,    // a song file could not be read
  kUndoBackupUnreadable,  // a backup copy could not be read
  kIsLink,                //
  kItUnqueried,           // system: why
  kNamedBySong,           // a song file names it
  kNotOurDecode,          // causes: why it is not shown to be the decode of the XA file
  kCount
};

struct Reason {
  ReasonKind kind = ReasonKind::kNone;
  std::string path;    // the file or folder it concerns, as the kind says
  std::string detail;  // as the kind says
  std::string system;  // the platform layer's line of a failed call
  std::vector<uint64_t> numbers;
  std::vector<std::string> names;  // file names, as the kind says
  std::vector<Reason> causes;      // the reason behind this one, as the kind says

  Reason() = default;
  explicit Reason(ReasonKind k, std::string p = "", std::vector<uint64_t> n = {})
      : kind(k), path(std::move(p)), numbers(std::move(n)) {}

  // The reason of a failed system call.
  static Reason System(std::string line) {
    Reason r(ReasonKind::kSystem);
    r.system = std::move(line);
    return r;
  }
  // For a call whose failure is the reason: its line goes here.
  std::string* ForSystem() {
    kind = ReasonKind::kSystem;
    return &system;
  }
  uint64_t number(size_t i) const { return i < numbers.size() ? numbers[i] : 0; }
  bool empty() const { return kind == ReasonKind::kNone; }
};

// A file of a folder and why it stays.
struct FileReason {
  std::string name;
  Reason why;
};

// How many names a reason or note lists before it only counts the rest.
constexpr size_t kNamesShown = 5;

// The reason in English, as ksqconv prints it.
std::string ReasonText(const Reason& reason);
