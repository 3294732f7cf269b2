/*
 * Turns a command line into checked options in two steps. The splitter cuts one raw line into
 * arguments, and the parser reads an argument list, program name already removed, into an Options
 * or a reason for refusal. The two share one rule: what follows "-d" is a single pattern, blanks
 * included. Neither looks at the disk.
 */
#include "xa/command_line.h"

#include <cstdlib>

namespace xa {

const char kUsage[] =
    "usage: xa -d PATTERN          decode the files of PATTERN's folder that match it\n"
    "       xa FILE...             decode the files named\n"
    "       xa -o OUT.WAV FILE     decode one file into OUT.WAV\n"
    "Each XA file becomes a WAV file beside it, named like it with the final \"XA\"\n"
    "replaced by \"WAV\" (A.XA -> A.WAV). Everything after \"-d \" is the pattern,\n"
    "spaces included, e.g.  xa -d C:\\My Songs\\A1\\*.XA\n"
    "A file already under such a WAV name is kept unless it holds the decode.\n"
    "options:\n"
    "  -f          replace files under the WAV names that hold something else\n"
    "  -j N        decode up to N files at a time (default: one per processor;\n"
    "              fewer when the files are few and small)\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "A WAV is written only to a regular file, never over the input. What a decode\n"
    "skipped or dropped (a partial sector, a damaged or other stream's sector, video,\n"
    "data) goes to stderr with its sector number.\n"
    "Exit status: 0 all decoded, 1 some file failed, 2 usage error, 3 none failed\n"
    "but some decode lost something or a file under a WAV name was kept.\n";

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitWindowsCommandLine(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0, n = line.size();
  // The program's name.
  if (i < n && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    // An unclosed quote takes the whole line as the name, which leaves no arguments.
    i = close == std::string::npos ? n : close + 1;
  }
  while (i < n && !IsBlank(line[i])) ++i;
  for (;;) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n) break;
    const bool pattern_next = !args.empty() && args.back() == "-d";
    // An unquoted pattern ends the split, so options must stand before "-d". From " -f -d C:\My
    // Songs\*.XA " come "-f", "-d" and "C:\My Songs\*.XA". A quoted pattern falls through to the
    // loop below, and arguments may follow it.
    if (pattern_next && line[i] != '"') {
      size_t end = n;
      while (end > i && IsBlank(line[end - 1])) --end;
      args.push_back(line.substr(i, end - i));
      break;
    }
    std::string arg;
    bool quoted = false;
    // Quotes toggle grouping anywhere in an argument and are dropped: a" b"c becomes "a bc". A
    // quote left open runs to the end of the line.
    for (; i < n && (quoted || !IsBlank(line[i])); ++i) {
      if (line[i] == '"')
        quoted = !quoted;
      else
        arg += line[i];
    }
    args.push_back(arg);
  }
  return args;
}

// On false, `o` may hold the options read before the error.
bool ParseOptions(const std::vector<std::string>& args, Options* o, std::string* err) {
  *o = Options();
  // Advances the caller's index past the value, which is taken as it stands even if it begins with
  // "-".
  auto value = [&](size_t& i, const char* name, std::string* out) {
    if (i + 1 >= args.size()) {
      *err = std::string(name) + " needs a value";
      return false;
    }
    *out = args[++i];
    return true;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h" || a == "/?") {
      o->help = true;
    } else if (a == "--version") {
      o->version = true;
    } else if (a == "-d") {
      // A non-empty pattern proves an earlier "-d", since an empty one is refused below.
      if (!o->pattern.empty()) {
        *err = "-d given twice";
        return false;
      }
      if (!value(i, "-d", &o->pattern)) return false;
      // Arguments that did not come through the splitter may still carry their quotes. The size
      // check keeps a lone quote from counting as both ends.
      if (o->pattern.size() >= 2 && o->pattern.front() == '"' && o->pattern.back() == '"')
        o->pattern = o->pattern.substr(1, o->pattern.size() - 2);
      if (o->pattern.empty()) {
        *err = "-d needs a pattern";
        return false;
      }
    } else if (a == "-f") {
      o->force = true;
    } else if (a == "-o") {
      if (!value(i, "-o", &o->output)) return false;
    } else if (a.compare(0, 2, "-j") == 0) {
      std::string n = a.substr(2);
      // Both "-j4" and "-j 4" work.
      if (n.empty() && !value(i, "-j", &n)) return false;
      char* end = nullptr;
      long jobs = std::strtol(n.c_str(), &end, 10);
      // `*end` refuses trailing text such as "4x"; a number too big for long comes back as its
      // limit and fails the range.
      if (n.empty() || *end || jobs < 1 || jobs > 1024) {
        *err = "-j needs a number from 1 to 1024, not \"" + n + "\"";
        return false;
      }
      o->jobs = static_cast<int>(jobs);
    } else if (a.size() > 1 && a[0] == '-') {
      *err = "unknown option " + a;
      return false;
    } else {
      o->files.push_back(a);
    }
  }
  // Help and version need no input, but a bad argument anywhere has already failed above.
  if (o->help || o->version) return true;
  if (o->pattern.empty() && o->files.empty()) {
    *err = "nothing to decode";
    return false;
  }
  if (!o->output.empty() && (!o->pattern.empty() || o->files.size() != 1)) {
    *err = "-o takes exactly one input file";
    return false;
  }
  return true;
}

}  // namespace xa
