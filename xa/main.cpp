// XA.EXE / xa: decodes CD-ROM XA ADPCM files into WAV files. Started by the
// window once per song folder as " -d FOLDER\*.XA" with the folder as its
// working directory; it never reads input and ends by itself.
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#include <pthread.h>
#endif

#include "platform/console.h"
#include "platform/os.h"
#include "xa/batch.h"
#include "xa/command_line.h"

namespace {

// A run is short and its threads few; what glibc gives threads by default
// costs more than the decoding: 8 MB stacks, and blocks above 128 KB mapped
// and unmapped per allocation, each unmapping a flush of every processor's
// address cache. The buffers come from the heap and go back to it, and a
// thread's stack is as large as it needs. (RunJobs bounds the arenas.)
void PrepareMemory() {
#ifdef __GLIBC__
  // No other thread yet, so the settings race with no allocation.
  mallopt(M_MMAP_THRESHOLD, 8 << 20);   // NOLINT(concurrency-mt-unsafe)
  mallopt(M_TRIM_THRESHOLD, 64 << 20);  // NOLINT(concurrency-mt-unsafe)
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    if (pthread_attr_setstacksize(&attr, 1 << 20) == 0) pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  }
#endif
}

}  // namespace

int main(int argc, char** argv) {
  PrepareMemory();
  std::string line, err;
  if (!os::CommandLineFitsCodePage(&err)) {
    os::WriteStream(os::Stream::kErr, "xa: " + err + "\n");
    return xa::kExitUsage;
  }
  std::vector<std::string> args;
  // The C runtime splits an unquoted pattern at its spaces; the system's own
  // text of the command line keeps it whole.
  if (os::RawCommandLine(&line))
    args = xa::SplitWindowsCommandLine(line);
  else
    args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);

  xa::Options options;
  if (!xa::ParseOptions(args, &options, &err)) {
    os::WriteStream(os::Stream::kErr, "xa: " + err + "\n" + xa::kUsage);
    return xa::kExitUsage;
  }
  if (options.help) {
    os::WriteStream(os::Stream::kOut, xa::kUsage);
    return xa::kExitOk;
  }
  if (options.version) {
    os::WriteStream(os::Stream::kOut, "xa " KSQ_VERSION "\n");
    return xa::kExitOk;
  }

  // Through the console layer, as ksqconv writes: a console of any code page
  // shows the Shift-JIS names as their characters.
  xa::Console console;
  return xa::RunDecoder(options, console);
}
