// This test binary started again as a child in a role of its own, for tests
// of what outlives or dies with a process: on Windows a new process whose
// role its environment names (a static initializer of the test reads it), on
// POSIX a fork that does its work, says whether it went well and then waits
// until it is let go or killed.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fake_decoder.h"

#ifdef _WIN32
#include "platform/windows_support.h"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace selfchild {

#ifdef _WIN32
// An environment variable of this process; empty where it is not set.
inline std::string Env(const char* name) {
  char value[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// This binary started again with `env` set for it alone: the process's
// handle, or null.
inline HANDLE Start(const std::vector<std::pair<const char*, std::string>>& env) {
  for (const auto& [name, value] : env) SetEnvironmentVariableA(name, value.c_str());
  const std::string self = fakedecoder::Program();
  std::string line = "\"" + self + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  const BOOL started = CreateProcessA(self.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &si, &pi);
  for (const auto& entry : env) SetEnvironmentVariableA(entry.first, nullptr);
  if (!started) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}
#else
// A fork that runs `work` (no test assertions in it: it is another process),
// reports whether it went well and waits until Finish or Kill.
class Fork {
 public:
  explicit Fork(const std::function<bool()>& work) {
    // One pipe each way: a child reading the pipe it wrote to could take its own byte back.
    EXPECT_EQ(0, pipe(ready_));
    EXPECT_EQ(0, pipe(go_));
    pid_ = fork();
    if (pid_ == 0) {
      const char byte = work() ? 1 : 0;
      (void)!write(ready_[1], &byte, 1);
      char wait_byte;
      (void)!read(go_[0], &wait_byte, 1);  // killed while it waits: the holder dies
      _exit(0);
    }
    EXPECT_GT(pid_, 0);
  }
  ~Fork() {
    if (pid_ > 0 && !ended_) Kill();
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) close(fd);
  }
  Fork(const Fork&) = delete;
  Fork& operator=(const Fork&) = delete;

  // Whether the work went well, once it is done.
  bool WentWell() {
    char byte = 0;
    return read(ready_[0], &byte, 1) == 1 && byte == 1;
  }
  void Finish() {
    (void)!write(go_[1], "x", 1);
    waitpid(pid_, nullptr, 0);
    ended_ = true;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    ended_ = true;
  }

 private:
  int ready_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool ended_ = false;
};
#endif

}  // namespace selfchild
