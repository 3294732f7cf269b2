/*
 * Keeps a program and what it starts in one job object, so that terminating the job ends them
 * together. The process is created suspended and runs only once it is in the job. Kill and Wait
 * first wait on the program's own handle, then until the job counts no active process.
 */
#include <windows.h>

#include <stdexcept>

#include "tests/faults/child_group.h"

namespace faults {
namespace {

// Until every process of the job has ended (ksqconv's decoder too).
void AwaitEmpty(HANDLE job) {
  // Polled, because a job handle is not signalled when its last process ends.
  for (;;) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info;
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                   nullptr) ||
        info.ActiveProcesses == 0)
      return;
    Sleep(2);
  }
}

}  // namespace

// Nothing to adopt: the job counts its processes whoever their parent is.
void AdoptOrphans() {}

ChildGroup::ChildGroup(const std::string& program, const std::vector<std::string>& args) {
  // Each part is quoted, so that a path with blanks stays one argument.
  std::string line = "\"" + program + "\"";
  for (const std::string& a : args) line += " \"" + a + "\"";
  // The NUL handle must be inheritable, or the child could not use it as its standard handles.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE null = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = null;
  PROCESS_INFORMATION pi = {};
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  BOOL started = CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                nullptr, nullptr, &si, &pi);
  CloseHandle(null);
  if (!started || !job) throw std::runtime_error("CreateProcessA failed for " + program);
  // In the job before it runs, so that its decoder is in it too.
  AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  job_ = job;
  pid_ = static_cast<int>(pi.dwProcessId);
}

ChildGroup::~ChildGroup() {
  if (!done_) Kill();
  CloseHandle(process_);
  CloseHandle(job_);
}

void ChildGroup::ReapGroup() { AwaitEmpty(job_); }

bool ChildGroup::Kill() {
  // A zero timeout only asks: WAIT_TIMEOUT means the program had not ended yet.
  bool running = WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
  TerminateJobObject(job_, 137);
  WaitForSingleObject(process_, INFINITE);
  ReapGroup();
  done_ = true;
  return running;
}

int ChildGroup::Wait() {
  WaitForSingleObject(process_, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  ReapGroup();
  done_ = true;
  return static_cast<int>(code);
}

}  // namespace faults
