/*
 * Calls RunCommand with a writer that sorts its text by stream into two strings; argv borrows the
 * strings of args, which outlive the call.
 */
#include "cli/testing/command_capture.h"

#include "cli/command.h"

CommandOutput RunCommandCaptured(const std::vector<std::string>& args) {
  CommandOutput o;
  std::vector<const char*> argv = {"ksqconv"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  o.status = RunCommand(
      static_cast<int>(argv.size()), argv.data(),
      [&](os::Stream s, const std::string& text) {
        (s == os::Stream::kOut ? o.out : o.err) += text;
      },
      false);
  return o;
}
