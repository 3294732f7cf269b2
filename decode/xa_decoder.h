// Running the XA decoder over one song folder and waiting for its end.
#pragma once

#include <string>

#include "common/path.h"
#include "common/reason.h"

// The full path of the decoder program. The window sets it at start-up to the
// XA.EXE beside it; ksqconv sets it from --decoder or to the decoder beside it.
extern std::string XaDecoderPath;

// The decoder's name beside the front ends: "XA.EXE" on Windows, "xa" on POSIX.
const char* DecoderFileName();

// The decoder's command line: " -d ", the folder, the separator (unless the
// folder ends in one) and "*.XA". False when it would not fit a path buffer.
bool BuildDecoderCommandLine(const char* folder, PathBuffer* line);

// Starts XaDecoderPath on the XA files of `folder` (on Windows its short form)
// with `folder` as the working folder, and waits for its end however long it
// takes. A relative folder is resolved from ours once, as the working folder:
// the decoder is then given " -d *.XA". On Windows the command line above is passed as it is, with
// no program name in front; on POSIX the decoder gets argv {decoder, "-d", "FOLDER/*.XA"} and no
// shell is involved, its stdout going to our stderr. False with the reason when the command line
// would not fit, the decoder could not be started or waited for, or it ended with a status other
// than 0 (done) or 3 (done, but not every file as it should be: xa::kExitIncomplete).
bool RunXaDecoder(const char* folder, Reason* why);

// Removes the temporary files a killed decoder left in `folder`
// (IsDecoderTemporaryName), where no decoder runs at the time; returns how many.
// Those that stay go to `stuck`, each with why.
int RemoveDecoderLeftovers(const char* folder, std::vector<FileReason>* stuck);
