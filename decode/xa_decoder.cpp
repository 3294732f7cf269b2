#include "decode/xa_decoder.h"

#include "common/file_names.h"
#include "common/leftovers.h"
#include "platform/os.h"
#include "xa/command_line.h"

std::string XaDecoderPath;

namespace {
constexpr char kOption[] = " -d ";
constexpr char kXaPattern[] = "*.XA";
}  // namespace

const char* DecoderFileName() {
#ifdef _WIN32
  return "XA.EXE";
#else
  return "xa";
#endif
}

bool BuildDecoderCommandLine(const char* folder, PathBuffer* line) {
  return line->Assign(kOption) && line->Append(folder) && JoinPath(*line, kXaPattern);
}

bool RunXaDecoder(const char* folder, Reason* why) {
  PathBuffer line;
  // The decoder runs in the folder: a relative one would be taken from there
  // once more (and a working folder too deep for its full path has no other).
  const bool relative = IsRelativePath(folder, os::kSeparator);
  if (relative ? !line.Assign(kOption) || !line.Append(kXaPattern)
               : !BuildDecoderCommandLine(folder, &line)) {
    *why = Reason(Problem::kTooLong, Subject::kDecoder, folder);
    return false;
  }
  // argv[2] for POSIX: the command line without its " -d ".
  const char* pattern = line.c_str() + sizeof kOption - 1;
  const char* const argv[] = {XaDecoderPath.c_str(), "-d", pattern, nullptr};

  os::ProcessStart start;
  start.program = XaDecoderPath.c_str();
  start.command_line = line.c_str();
  start.argv = argv;
  start.working_folder = folder;
  // Its window, if it opens one, is shown, with the busy cursor while it starts.
  start.show_console_window = true;
  // What the decoder prints is no part of ksqconv's log on stdout.
  start.output_to_stderr = true;
  std::string err;
  os::Process* process = os::CurrentOs().StartProcess(start, &err);
  if (!process) return Failed(why, err);
  int exit_code = 0;
  if (!os::CurrentOs().WaitProcess(process, &exit_code, &err)) return Failed(why, err);
  // Incomplete: every XA file got its WAV file, but a decode lost something
  // or a file of the user's was kept under a WAV name. The run happened; the
  // clean-up's check of each WAV file tells which XA file may go.
  if (exit_code != xa::kExitOk && exit_code != xa::kExitIncomplete) {
    *why = Reason(Problem::kExitStatus, Subject::kDecoder, folder);
    why->exit_status = exit_code;
    return false;
  }
  return true;
}

int RemoveDecoderLeftovers(const char* folder, std::vector<FileReason>* stuck) {
  return RemoveLeftovers(folder, kDecoderTemporaryPattern, IsDecoderTemporaryName, stuck);
}
