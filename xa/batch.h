// The decoder's run: which files to decode into which WAV files, and the
// parallel decode of them with one line per file on the console.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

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

// Whole lines to stdout and stderr from any thread.
class Console {
 public:
  Console(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
  void Out(const std::string& line) { Put(out_, line); }
  void Err(const std::string& line) { Put(err_, line); }

 private:
  void Put(std::FILE* f, const std::string& line);
  std::mutex mutex_;
  std::FILE* out_;
  std::FILE* err_;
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

// Decodes every job, `threads` at a time (at least one), reporting each file:
// a line on stdout once its WAV is on the disk under its name; warnings, each
// loss with its sector number, a file kept and errors on stderr. The flushes
// run beside the decodes, several at once.
RunCounts RunJobs(const std::vector<Job>& jobs, int threads, Console& console);

// The program's run after its command line is read: the jobs of the pattern
// (saying so when it matches nothing) and of the files named, with -o's and
// -f's rule for a file already there.
ExitStatus RunDecoder(const Options& options, Console& console);

}  // namespace xa
