#include "app/decoder_path.h"

#include <cstring>
#include <string>

bool DecoderPathBeside(const char* module_path, const char* name, char separator, PathBuffer* out) {
  // Scanned from the start: a trail byte can only be told by its lead byte.
  size_t length = std::strlen(module_path);
  size_t last = length;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(module_path[i]);
    if (separator == '\\' && IsShiftJisLeadByte(c) && i + 1 < length) {
      ++i;
    } else if (module_path[i] == separator) {
      last = i;
    }
  }
  if (last == length) return false;
  // A root keeps its separator ("/" on POSIX); "C:" is joined to "C:\".
  std::string folder(module_path, last == 0 ? 1 : last);
  PathBuffer path;
  if (!path.Assign(folder.c_str()) || !JoinPathWith(path, name, separator)) return false;
  *out = path;
  return true;
}
