// Why something was not done: what it concerns (the subject) and what went
// wrong with it (the problem), with the details that problem has, so that each
// front end words it in its own language from tables of one shape
// (app/wording_en.h for ksqconv, app/wording_ja.h for the window). A failed
// system call is the problem kCallFailed with the platform layer's line, whose
// text the system gives in the user's language. A reason is written only when
// something fails: an empty one means nothing went wrong.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What went wrong.
enum class Problem {
  kNone,
  kCallFailed,  // system: the layer's "CALL(PATH): TEXT"
  // Refusals of the rewrite and of the undo before anything changes.
  kNotPlainFile,      // entry: what is there instead (a link, a folder, anything else)
  kExists,            // the subject's name is taken (a backup copy: entry; a WAV file: of, causes)
  kNoBackupName,      // the song file's name ends in "_", its backup copy's own ending
  kNoFolder,          // the song file's path has no folder part
  kTooLong,           // a name, path or command line would not fit (a WAV file: length)
  kNoFreeName,        // no free name for a temporary file
  kReadOnlyLost,      // system: why; after: what became of the call
  kNotTheConversion,  // the song file is not what the conversion made of its backup copy
  kXaFilesGone,       // gone: the XA files its backup copy names, gone but for their WAV files
  kMaybeGone,         // names: XA files not found in a folder listed in part
  // Why a WAV file is not made, or an XA or WAV file stays.
  kSharesWav,              // names: the XA files that all decode to the WAV file (where known)
  kExitStatus,             // exit_status: the decoder's
  kReadOnly,               //
  kNoWavName,              // the XA file's name does not end in "XA"
  kNamedBySong,            // a song file names it
  kNamedThroughFolder,     // a song file of the drop names it through a folder part
  kThroughFoldersUnknown,  // path: the song file or folder not read for such names
  kNotThere,               // no such file, or the decoder made none
  kUnqueried,              // cannot be looked at (system: why, where one call said)
  kUnreadable,             // cannot be read
  kSearchStopped,          // a search stopped before all were listed
  kNotConverted,           //
  kFailed,                 //
  kNotOurDecode,           // causes: why it is not shown to be the decode of the XA file (path)
  // How a WAV file differs from the exact decode of its XA file.
  kEmpty,          //
  kUndecodable,    // detail: the decoder's reason or the system's line
  kManyStreams,    // streams: the audio streams of the XA file
  kNotWav,         //
  kLayoutDiffers,  // laid out otherwise than our decoder's (other chunks, no 16-bit PCM)
  kFormatDiffers,  // wav, xa: the formats of both
  kSizeDisagrees,  // header_bytes, file_bytes
  kLengthDiffers,  // wav_samples, xa_samples: per channel
  kSamplesDiffer,  // first_sample: the first (per channel, from 0) that differs
  kDecodeLoses,    // sector: the XA file's (from 0); detail: what is lost there
  kCount
};

// What the problem concerns. `path` names it where the problem says so.
enum class Subject {
  kIt,              // the file or folder the reason is shown with
  kSongFile,        // the song file (or a song file of the folder)
  kFolderSongFile,  // another song file of the folder, which the clean-up waits on
  kBackup,          // the song file's backup copy
  kTemporary,       // a temporary file beside the song file (path: the song file)
  kXa,              // the XA file the clean-up keeps
  kWav,             // a WAV file (path: its name)
  kDecoder,         // the decoder's run (path: the song folder)
  kFolder,          // the folder (path: it, where named)
  kEntry,           // an entry of the folder
};

// What stands in a plain file's place.
enum class EntryType { kOther, kLink, kFolder };

// What became of a call whose file lost its read-only attribute on the way.
enum class Outcome {
  kUndone,  // the call was undone
  kDone,    // the call went through
  kFailed,  // the call failed (causes: why)
};

// A WAV file's sound as its header or its XA file has it.
struct SoundFormat {
  int channels = 0;
  int rate = 0;
  int bits = 0;
};

// An XA file gone, and the WAV file left of it.
struct GoneXa {
  std::string xa;
  std::string wav;
};

struct Reason {
  Problem problem = Problem::kNone;
  Subject subject = Subject::kIt;
  std::string path;    // the file or folder concerned, as the problem says
  std::string system;  // the platform layer's line of a failed call
  std::string detail;  // kUndecodable, kDecodeLoses
  // The details of one problem each; the others leave them as they are.
  EntryType entry = EntryType::kOther;  // kNotPlainFile, kExists
  Outcome after = Outcome::kUndone;     // kReadOnlyLost
  std::string of;                // kExists (a WAV file): the XA file it should be the decode of
  bool name_only = false;        // kTooLong (a WAV file): the name alone, not the path
  uint64_t bytes = 0, most = 0;  // kTooLong (a WAV file): how long, the most that fit
  int exit_status = 0;           // kExitStatus
  int streams = 0;               // kManyStreams
  uint64_t header_bytes = 0, file_bytes = 0;  // kSizeDisagrees
  SoundFormat wav, xa;                        // kFormatDiffers (bits: the XA file's)
  uint64_t wav_samples = 0, xa_samples = 0;   // kLengthDiffers
  uint64_t first_sample = 0;                  // kSamplesDiffer
  uint64_t sector = 0;                        // kDecodeLoses
  std::vector<std::string> names;             // kSharesWav, kMaybeGone
  std::vector<GoneXa> gone;                   // kXaFilesGone
  std::vector<Reason> causes;                 // the reason behind this one, as the problem says

  Reason() = default;
  Reason(Problem p, Subject s, std::string at = "") : problem(p), subject(s), path(std::move(at)) {}

  // The reason of a failed system call.
  static Reason System(std::string line) {
    Reason r(Problem::kCallFailed, Subject::kIt);
    r.system = std::move(line);
    return r;
  }
  // A link, a folder or anything else where a plain file is wanted.
  static Reason NotPlain(Subject s, EntryType e, std::string at = "") {
    Reason r(Problem::kNotPlainFile, s, std::move(at));
    r.entry = e;
    return r;
  }
  bool empty() const { return problem == Problem::kNone; }
};

// Writes the reason of a failed system call; false, for `return Failed(...)`.
inline bool Failed(Reason* why, std::string line) {
  *why = Reason::System(std::move(line));
  return false;
}

// A file of a folder and why it stays.
struct FileReason {
  std::string name;
  Reason why;
};

// How many names a reason or note lists before it only counts the rest.
constexpr size_t kNamesShown = 5;
