// The decoder's command line. The window starts it as " -d C:\SONGS\A1\*.XA":
// no program name, no quotes, spaces possible in the folder. Everything after
// "-d " is then the pattern; a pattern in double quotes works too.
#pragma once

#include <string>
#include <vector>

namespace xa {

enum ExitStatus {
  kExitOk = 0,
  kExitFailed = 1,  // some file failed, or the run itself (wins over kExitIncomplete)
  kExitUsage = 2,
  // Every file got its WAV, but some decode lost something of its file, or a
  // file under a WAV's name was kept.
  kExitIncomplete = 3,
};

struct Options {
  std::string pattern;             // -d: decode the files of a folder that match
  std::vector<std::string> files;  // plain arguments
  std::string output;              // -o: the WAV for the one input
  int jobs = 0;                    // -j: parallel decodes; 0 = one per processor
  bool force = false;              // -f: replace files under the WAV names
  bool help = false;
  bool version = false;
};

extern const char kUsage[];

// The arguments of a Windows command line, without the program's name (which
// is everything up to the first blank, or in quotes, and empty when the line
// starts with a blank). Blanks separate arguments and double quotes group
// them; backslashes are plain bytes. After an argument "-d" the pattern is the
// quoted text that follows, or else the whole rest of the line without its
// trailing blanks. Splitting bytewise is safe for Shift-JIS: neither blank nor
// quote occurs as a trail byte.
std::vector<std::string> SplitWindowsCommandLine(const std::string& line);

// False with a reason for a usage error.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* err);

}  // namespace xa
