// ksqconv [--delete-xa] [--decoder PATH] [--dry-run] [-j N] FOLDER...
// ksqconv --undo [--dry-run] [-j N] FOLDER...
// handles the FOLDERs like one drop of them on the window.
#pragma once

#include <string>
#include <vector>

#include "cli/console_log.h"

// Exit statuses.
enum ExitStatus : int {
  kExitOk = 0,      // every folder handled, nothing failed
  kExitFailed = 1,  // something failed or was skipped; the log says what
  kExitUsage = 2,   // nothing done: bad arguments, or no decoder to run
};

// The most song folders -j lets ksqconv work on at once: each holds up to 6
// files open (its lock, its search, a song file, its backup copy and new
// content, an XA and a WAV file), well within the 1,024 a process gets by default.
constexpr int kMaxJobs = 128;
// How many song folders ksqconv works on at once unless told (-j).
int DefaultJobs();

// Runs the command; the text goes to `write`.
int RunCommand(int argc, const char* const* argv, const ConsoleLog::Writer& write,
               bool show_progress);
