/*
 * Routes callers to the current Os object and holds code that does not depend on the system: the
 * folder-lock defaults, the wording of failures and the matching of names. CurrentOs() gives the
 * replacement a ScopedOs has set, else SystemOs(). LeadToSameFile asks through CurrentOs(), so a
 * swapped Os answers it too.
 */
#include "platform/failed_call.h"
#include "platform/folder_lock.h"
#include "platform/os.h"

namespace os {
namespace {
Os* g_current = nullptr;
}  // namespace

Os& CurrentOs() { return g_current ? *g_current : SystemOs(); }

// Each swap remembers the one before it, so swaps nest but must end in reverse order.
ScopedOs::ScopedOs(Os& replacement) : previous_(g_current) { g_current = &replacement; }
ScopedOs::~ScopedOs() { g_current = previous_; }

FolderLock* Os::LockFolder(const char* folder, bool wait, bool* busy, std::string* err) {
  return TakeFolderLock(folder, wait, busy, err);
}

void Os::UnlockFolder(FolderLock* lock) { ReleaseFolderLock(lock); }

// The result is false in every case, so a caller can report and return in one statement.
bool Fail(std::string* err, const char* call, const std::string& path, unsigned long error) {
  if (err) *err = std::string(call) + "(" + path + "): " + SystemErrorText(error);
  return false;
}

bool Fail2(std::string* err, const char* call, const char* from, const char* to,
           unsigned long error) {
  if (err) *err = std::string(call) + "(" + from + " -> " + to + "): " + SystemErrorText(error);
  return false;
}

bool FailQuery(std::string* err, ErrorCode* code, const char* call, const char* path,
               unsigned long error) {
  if (code) *code = CodeOfSystemError(error);
  return Fail(err, call, path, error);
}

// Without the exists checks two missing paths would compare equal, both as volume 0, file 0.
bool LeadToSameFile(const char* a, const char* b) {
  PathTarget ta, tb;
  return CurrentOs().ResolvePath(a, &ta, nullptr) && CurrentOs().ResolvePath(b, &tb, nullptr) &&
         ta.exists && tb.exists && ta.volume == tb.volume && ta.file == tb.file;
}

bool WildcardMatch(const char* pattern, const char* name) {
  // Iterative match with one backtrack point: linear in practice, no recursion.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && AsciiUpper(*pattern) == AsciiUpper(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      // The last star takes one byte more: "*ab" on "aab" fails at the second "a", restarts there
      // and matches.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  // As on Windows, a final ".*" also matches a name without a dot ("*.*" is "*").
  for (;;) {
    if (*pattern == '*')
      ++pattern;
    else if (pattern[0] == '.' && pattern[1] == '*')
      pattern += 2;
    else
      break;
  }
  return *pattern == '\0';
}

}  // namespace os
