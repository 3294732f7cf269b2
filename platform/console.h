// The command's standard streams: raw bytes out, and whether a person watches.
// On Windows the bytes go through WriteFile, so Shift-JIS reaches a console
// and a pipe unchanged (the C library would garble it on a console).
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
// `path` made absolute against the current folder, without resolving links.
bool FullPath(const char* path, std::string* full, std::string* err);

}  // namespace os
