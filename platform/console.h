// The command's standard streams: raw bytes out, and whether a person watches.
// On Windows the bytes go through WriteFile, so Shift-JIS reaches a console
// and a pipe unchanged (the C library would garble it on a console).
#pragma once

#include <string>

namespace os {

enum class Stream { kOut, kErr };

void WriteStream(Stream stream, const std::string& bytes);
// True when the stream is a terminal (a console on Windows).
bool IsTerminal(Stream stream);
// `path` made absolute against the current folder, without resolving links.
bool FullPath(const char* path, std::string* full, std::string* err);

}  // namespace os
