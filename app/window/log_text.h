// The window's log as a text to keep: the tree's nodes, two blanks a level,
// each line ended with CR LF, in the window's code page (Shift-JIS) as the
// tree holds them. Portable, so that it is tested on every platform.
#pragma once

#include <string>
#include <vector>

struct LogLine {
  int depth = 0;
  std::string text;
};

std::string LogText(const std::vector<LogLine>& lines);

// Writes `text` to `path` whole, or leaves what was there: written beside it
// under a temporary name first, then renamed over it.
bool SaveLogFile(const std::string& path, const std::string& text, std::string* err);
