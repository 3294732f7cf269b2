// XA.EXE / xa: decodes CD-ROM XA ADPCM files into WAV files. Started by the
// window once per song folder as " -d FOLDER\*.XA" with the folder as its
// working directory; it never reads input and ends by itself.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os.h"
#include "xa/batch.h"
#include "xa/command_line.h"

int main(int argc, char** argv) {
  std::string line, err;
  if (!os::CommandLineFitsCodePage(&err)) {
    std::fprintf(stderr, "xa: %s\n", err.c_str());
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
    std::fprintf(stderr, "xa: %s\n%s", err.c_str(), xa::kUsage);
    return xa::kExitUsage;
  }
  if (options.help) {
    std::fputs(xa::kUsage, stdout);
    return xa::kExitOk;
  }
  if (options.version) {
    std::puts("xa " KSQ_VERSION);
    return xa::kExitOk;
  }

  xa::Console console(stdout, stderr);
  return xa::RunDecoder(options, console);
}
