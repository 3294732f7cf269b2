#include "cli/command.h"
#include "platform/console.h"
#include "platform/os.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // The song folders' threads (-j) share two heaps: a heap of each thread's
  // own would keep what its folders freed, memory growing with N for nothing
  // (the folders wait on the disk and their decoders, not on each other).
  mallopt(M_ARENA_MAX, 2);  // NOLINT(concurrency-mt-unsafe): no other thread yet
#endif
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
