#include "cli/command.h"
#include "platform/console.h"
#include "platform/os.h"

int main(int argc, char** argv) {
  std::string err;
  if (!os::CommandLineFitsCodePage(&err)) {
    os::WriteStream(os::Stream::kErr, "ksqconv: " + err + "\n");
    return kExitUsage;
  }
  // The job goes on when the log's reader goes away (ksqconv ... | head).
  os::KeepRunningWithoutReader();
  bool log_lost = false;
  auto write = [&](os::Stream stream, const std::string& bytes) {
    if (os::WriteStream(stream, bytes) || log_lost) return;
    log_lost = true;
    if (stream == os::Stream::kOut)
      os::WriteStream(os::Stream::kErr, "ksqconv: the log could not be written to stdout\n");
  };
  int status = RunCommand(argc, argv, write, os::IsTerminal(os::Stream::kErr));
  // A job whose log was lost cannot be checked by whoever asked for it.
  return log_lost && status == kExitOk ? kExitFailed : status;
}
