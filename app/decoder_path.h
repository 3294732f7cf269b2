// Where the window looks for the decoder: beside its own program file.
#pragma once

#include "common/path.h"

// `name` in the folder of `module_path`, the part before its last separator.
// A 0x5C that is the second byte of a Shift-JIS character is no separator, and
// joining follows JoinPath, so "C:\" + name has no doubled backslash. False when
// `module_path` has no separator or the result would not fit a path buffer.
bool DecoderPathBeside(const char* module_path, const char* name, char separator, PathBuffer* out);
