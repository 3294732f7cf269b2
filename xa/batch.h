// The decoder's run: which files to decode into which WAV files, and the
// parallel decode of them with one line per file on the console.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "xa/command_line.h"
#include "xa/decode_file.h"

namespace xa {

struct Job {
  std::string xa_path;
  std::string wav_path;
  // A file at the WAV's own name beside the XA file is the user's, kept
  // unless it holds the decode already; an output named with -o, or any
  // with -f, is replaced.
  Existing existing = Existing::kKeep;
};

// The WAV beside an XA file: its WavCounterpartName (A.XA -> A.WAV,
// b.xa -> b.WAV). A name that does not end in "XA" gets "WAV" for its
// extension instead.
std::string WavPathFor(const std::string& xa_path);

// The files of the pattern's folder whose names match its wildcard without
// regard to letter case, through the system's own search. Folders are left
// out, and so are names the system matched only by their short 8.3 form
// ("*.XA" matches "a.XAX" through "A~1.XA" on Windows), unless the pattern
// holds no wildcard at all.
// False (with a reason) when the search failed or the folder does not exist;
// no match in a folder that exists is no failure.
bool ExpandPattern(const std::string& pattern, std::vector<Job>* jobs, std::string* err);

// False with a reason when the WAV file at `wav_path` could not be written
// because its temporary file's name or path would be too long; nothing is
// touched.
bool CheckOutputName(const std::string& wav_path, std::string* err);

// Whole lines to stdout and stderr from any thread, through the console
// layer (platform/console.h): a Windows console shows the Shift-JIS names as
// their characters whatever its code page; a pipe or a file gets the bytes.
class Console {
 public:
  // Takes a line's bytes with its end; false when they could not be written.
  using Writer = std::function<bool(os::Stream, const std::string&)>;
  explicit Console(Writer writer = os::WriteStream) : write_(std::move(writer)) {}
  void Out(const std::string& line) { Put(os::Stream::kOut, line); }
  void Err(const std::string& line) { Put(os::Stream::kErr, line); }

 private:
  void Put(os::Stream stream, const std::string& line);
  std::mutex mutex_;
  Writer write_;
};

struct RunCounts {
  int decoded = 0;  // WAV files in place: written, or there already
  int failed = 0;
  int lossy = 0;  // decodes that lost something of their file
  int kept = 0;   // files under a WAV's name kept, their decode dropped
};

// The program's exit status after a run; `run_failed` when something besides
// the files failed (a search).
ExitStatus RunExitStatus(const RunCounts& counts, bool run_failed);

// How much XA a thread pays for: starting it and handing it work costs more
// than it saves on less. A run gets a decoding thread for about so many bytes
// of its files (a song folder of a few small files decodes them on one or
// two, and flushes them side by side all the same), and a file of at least
// kHelpedBytes its own threads: one writing, more decoding its rounds.
constexpr uint64_t kDecodeBytes = 1u << 20;
constexpr uint64_t kHelpedBytes = 2u << 20;  // about 45 s of stereo

// How a run spreads its files over threads.
struct RunPlan {
  // Files decoded at once (-j) at most; at least one, never more than the
  // files, nor more than their bytes pay for.
  int decodes = 1;
  // The processors this process may use: whether a file gets threads of its
  // own and whether a waiting thread watches follow them.
  unsigned processors = 1;
  // kDecodeBytes and kHelpedBytes; 0: as many threads as the decodes and
  // processors allow, whatever the files' sizes.
  uint64_t decode_bytes = kDecodeBytes;
  uint64_t helped_bytes = kHelpedBytes;
};

// Decodes every job, up to plan.decodes at a time, reporting each file: a line on
// stdout once its WAV is on the disk under its name; warnings, each loss with
// its sector number, a file kept and errors on stderr. The flushes run beside
// the decodes, several at once; a decoding thread that finds no file left
// flushes its own.
RunCounts RunJobs(const std::vector<Job>& jobs, const RunPlan& plan, Console& console);

// The program's run after its command line is read: the jobs of the pattern
// (saying so when it matches nothing) and of the files named, with -o's and
// -f's rule for a file already there.
ExitStatus RunDecoder(const Options& options, Console& console);

}  // namespace xa
