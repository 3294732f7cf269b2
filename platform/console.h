// The command's standard streams: raw bytes out, and whether a person watches.
// On Windows a console gets the text decoded from the ANSI code page through
// WriteConsoleW, so it shows right whatever the console's own code page; a pipe
// or a file gets the bytes unchanged through WriteFile.
#pragma once

#include <string>

namespace os {

enum class Stream { kOut, kErr };

// False when not all the bytes could be written (a full disk, a closed pipe).
bool WriteStream(Stream stream, const std::string& bytes);
// A write to a pipe that nobody reads any more fails instead of ending the
// program (POSIX: SIGPIPE ignored, also by the programs it starts).
void KeepRunningWithoutReader();
// True when the stream is a terminal (a console on Windows).
bool IsTerminal(Stream stream);

}  // namespace os
