/*
 * Gives the fake decoder its environment, command line, working folder and start-up window
 * settings through the Win32 API.
 */
#include <windows.h>

#include "tests/support/fake_decoder.h"

namespace fakedecoder::detail {

std::string GetEnv(const char* name) {
  char value[1024];
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  // When the buffer is too small, n is the size needed, not a length, so a value that does not fit
  // reads as unset.
  return n > 0 && n < sizeof value ? std::string(value, n) : "";
}

Run ThisRun() {
  Run run;
  // The decoder reads its command line whole: a path with blanks is one path.
  run.command_line = GetCommandLineA();
  char cwd[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(MAX_PATH, cwd);
  if (n > 0 && n < MAX_PATH) run.working_folder.assign(cwd, n);
  STARTUPINFOA si;
  GetStartupInfoA(&si);
  run.startup_flags = si.dwFlags;
  run.show_window = si.wShowWindow;
  return run;
}

std::string PatternGiven(const Run& run) {
  // The command line must begin with this blank, with no program name before it.
  const std::string option = " -d ";
  return run.command_line.compare(0, option.size(), option) == 0
             ? run.command_line.substr(option.size())
             : "";
}

void Exit(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace fakedecoder::detail
