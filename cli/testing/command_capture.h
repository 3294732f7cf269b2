// ksqconv run inside a test: the whole job driven as the command line drives
// it, with what it writes kept for the test to read.
#pragma once

#include <string>
#include <vector>

// What one run of the command wrote, and its exit status.
struct CommandOutput {
  std::string out, err;
  int status = -1;
};

// Runs the command in this process with `args` (argv[1] on), no progress
// shown, and keeps what it writes.
CommandOutput RunCommandCaptured(const std::vector<std::string>& args);
