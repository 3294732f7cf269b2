// Where the front ends look for the decoder: beside their own program file.
#pragma once

#include <string>

#include "common/path.h"

// `name` in the folder of `module_path`, the part before its last separator.
// A 0x5C that is the second byte of a Shift-JIS character is no separator, and
// joining follows JoinPath, so "C:\" + name has no doubled backslash. False when
// `module_path` has no separator or the result would not fit a path buffer.
bool DecoderPathBeside(const char* module_path, const char* name, char separator, PathBuffer* out);

// The decoder (DecoderFileName()) beside the running program's file. False with
// the reason when that file's path cannot be had or the result would not fit.
bool DecoderBesideProgram(std::string* path, std::string* err);

// Whether `path` is a file, so a decoder can be started from it: a folder of
// the decoder's name is no decoder. False with *err empty when there is no such
// file, set when it could not be looked at.
bool IsDecoderFile(const std::string& path, std::string* err);
