// ksqconv [--delete-xa] [--decoder PATH] [--dry-run] FOLDER...
// handles the FOLDERs like one drop of them on the window.
#pragma once

#include "cli/console_log.h"

// Exit statuses.
enum ExitStatus : int {
  kExitOk = 0,      // every folder handled, nothing failed
  kExitFailed = 1,  // something failed or was skipped; the log says what
  kExitUsage = 2,   // nothing done: bad arguments, or no decoder to run
};

// Runs the command; the text goes to `write`.
int RunCommand(int argc, const char* const* argv, const ConsoleLog::Writer& write,
               bool show_progress);
