/*
 * Writes bytes straight to the descriptor of stdout or stderr, with no stdio buffer between, and
 * tells whether it is a terminal.
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace os {
namespace {
int Fd(Stream stream) { return stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO; }
}  // namespace

bool WriteStream(Stream stream, const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(Fd(stream), p, left);
    // Interrupted before any byte went out, so the same span is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void KeepRunningWithoutReader() { signal(SIGPIPE, SIG_IGN); }

bool IsTerminal(Stream stream) { return isatty(Fd(stream)) == 1; }

}  // namespace os
