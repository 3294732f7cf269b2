#include "platform/console.h"
#include "platform/windows_support.h"

namespace os {
namespace {
HANDLE Handle(Stream stream) {
  return GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}
}  // namespace

bool WriteStream(Stream stream, const std::string& bytes) {
  HANDLE h = Handle(stream);
  DWORD mode;
  if (!bytes.empty() && GetConsoleMode(h, &mode)) {
    // A console shows its own code page (437 outside Japan, even where the
    // program's is 932): it gets the text as characters, a pipe the bytes.
    const int size = static_cast<int>(bytes.size());
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::wstring text(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0 && MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, &text[0], n) == n) {
      const wchar_t* w = text.data();
      DWORD wleft = static_cast<DWORD>(n);
      while (wleft > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(h, w, wleft, &written, nullptr) || written == 0) return false;
        w += written;
        wleft -= written;
      }
      return true;
    }
  }
  const char* p = bytes.data();
  DWORD left = static_cast<DWORD>(bytes.size());
  while (left > 0) {
    DWORD n = 0;
    if (!WriteFile(h, p, left, &n, nullptr) || n == 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

// A closed pipe already fails the write on Windows.
void KeepRunningWithoutReader() {}

bool IsTerminal(Stream stream) {
  DWORD mode;
  return GetConsoleMode(Handle(stream), &mode) != 0;
}

}  // namespace os
