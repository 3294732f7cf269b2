// A program run in a process group of its own, so that a test can kill it
// together with every process it started (ksqconv and its decoder) at once,
// as a power cut or a killed session would. On Windows the group is a job
// object.
#pragma once

#include <string>
#include <vector>

namespace faults {

// Makes this process the one that reaps its descendants' orphans, so that a
// killed group's decoder can be waited for too.
void AdoptOrphans();

class ChildGroup {
 public:
  // Starts `program` with `args` (after argv[0]); its output is discarded.
  ChildGroup(const std::string& program, const std::vector<std::string>& args);
  ~ChildGroup();
  ChildGroup(const ChildGroup&) = delete;
  ChildGroup& operator=(const ChildGroup&) = delete;

  // SIGKILL to the whole group, then waits until every process of it is gone.
  // False when the program had ended already.
  bool Kill();
  // Waits for the program's end; its exit status (-1 when it did not exit).
  int Wait();

 private:
  void ReapGroup();
  int pid_ = -1;
  void* process_ = nullptr;  // Windows: the program's and the job's handles
  void* job_ = nullptr;
  bool done_ = false;
};

}  // namespace faults
