/*
 * Gives the fake decoder its environment, arguments and working folder on a system with /proc, and
 * its way out.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/fake_decoder.h"

namespace fakedecoder::detail {

std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

Run ThisRun() {
  Run run;
  // A static initializer has no argv; the kernel keeps it for us.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = all.find('\0');  // skip argv[0]
  // Each argument ends in a NUL: "prog\0-d\0p\0" yields "-d" and "p", and the final NUL, with
  // nothing after it, ends the loop.
  while (start != std::string::npos && start + 1 < all.size()) {
    size_t end = all.find('\0', start + 1);
    run.args.push_back(all.substr(start + 1, end - start - 1));
    start = end;
  }
  for (const std::string& arg : run.args)
    run.command_line += (run.command_line.empty() ? "" : " ") + arg;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) run.working_folder = cwd;
  return run;
}

std::string PatternGiven(const Run& run) {
  return run.args.size() == 2 && run.args[0] == "-d" ? run.args[1] : "";
}

// Called before main has begun, so it skips exit handlers and static destructors.
void Exit(int code) { _exit(code); }

}  // namespace fakedecoder::detail
