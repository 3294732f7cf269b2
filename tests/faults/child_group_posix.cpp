/*
 * Starts a program as the leader of a process group numbered by its pid, so that one signal
 * reaches it and the descendants that stay in the group. Kill and Wait collect the program itself
 * first, then the rest of the group. Orphans among those can be waited for only if AdoptOrphans
 * ran before.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/faults/child_group.h"

namespace faults {

void AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

ChildGroup::ChildGroup(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setpgid(0, 0);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // Both sides set the group, so that a kill right after the start finds it.
  setpgid(pid_, pid_);
}

ChildGroup::~ChildGroup() {
  if (!done_) Kill();
}

void ChildGroup::ReapGroup() {
  int status;
  // Ends at ECHILD, when this process has no child left in the group.
  while (waitpid(-pid_, &status, 0) > 0 || errno == EINTR) {
  }
}

bool ChildGroup::Kill() {
  int status;
  // 0 means still running; an ended program is reaped right here, so the second waitpid is
  // skipped.
  bool running = waitpid(pid_, &status, WNOHANG) == 0;
  killpg(pid_, SIGKILL);
  if (running) waitpid(pid_, &status, 0);
  ReapGroup();
  done_ = true;
  return running;
}

int ChildGroup::Wait() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  ReapGroup();
  done_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace faults
