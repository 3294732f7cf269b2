/*
 * Builds the log's indented text and saves it by way of a temporary file in the same folder, so
 * the rename never has to cross volumes.
 */
#include "app/window/log_text.h"

#include "platform/os.h"

std::string LogText(const std::vector<LogLine>& lines) {
  std::string text;
  for (const LogLine& line : lines) {
    text.append(2 * static_cast<size_t>(line.depth), ' ');
    text += line.text;
    text += "\r\n";
  }
  return text;
}

bool SaveLogFile(const std::string& path, const std::string& text, std::string* err) {
  os::Os& system = os::CurrentOs();
  const std::string temporary = path + "~log.tmp";
  // One a failed save left behind.
  system.RemoveFile(temporary.c_str(), nullptr);
  os::File* file = system.CreateExclusive(temporary.c_str(), err);
  if (!file) return false;
  bool ok = system.Write(file, text.data(), text.size(), err) && system.Flush(file, err);
  std::string close_err;
  // The file is closed even after a failed write. A close error is reported only if nothing failed
  // before it, which keeps the first error.
  if (!system.Close(file, &close_err) && ok) {
    *err = close_err;
    ok = false;
  }
  if (ok && system.RenameOver(temporary.c_str(), path.c_str(), err)) return true;
  system.RemoveFile(temporary.c_str(), nullptr);
  return false;
}
