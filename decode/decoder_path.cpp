/*
 * Finds the decoder by taking the folder part of the running program's path and joining the
 * decoder's file name to it. DecoderBesideProgram only builds that path; whether a file lies there
 * is for IsDecoderFile to tell.
 */
#include "decode/decoder_path.h"

#include <string>

#include "decode/xa_decoder.h"
#include "platform/os.h"

bool DecoderPathBeside(const char* module_path, const char* name, char separator, PathBuffer* out) {
  size_t prefix = FolderPrefixLength(module_path, separator);
  if (prefix == 0) return false;
  // A root keeps its separator ("/" on POSIX); "C:" is joined to "C:\".
  std::string folder(module_path, prefix == 1 ? 1 : prefix - 1);
  // Built apart from *out, so a join that does not fit leaves the caller's path as it was.
  PathBuffer path;
  if (!path.Assign(folder.c_str()) || !JoinPathWith(path, name, separator)) return false;
  *out = path;
  return true;
}

bool DecoderBesideProgram(std::string* path, std::string* err) {
  char module[kPathBufferSize];
  if (!os::CurrentOs().ModulePath(module, sizeof module, err)) return false;
  PathBuffer decoder;
  if (!DecoderPathBeside(module, DecoderFileName(), os::kSeparator, &decoder)) {
    *err = std::string("no room for ") + DecoderFileName() + " beside " + module;
    return false;
  }
  *path = decoder.c_str();
  return true;
}

bool IsDecoderFile(const std::string& path, std::string* err) {
  uint32_t attributes = 0;
  os::ErrorCode code = os::ErrorCode::kNone;
  if (os::CurrentOs().GetAttributes(path.c_str(), &attributes, err, &code))
    return !(attributes & os::kAttrDirectory);
  // An emptied *err tells the caller that the file is missing; other failures keep their text.
  if (code == os::ErrorCode::kNotFound) err->clear();
  return false;
}
