// Runs a fuzz target once over every file named, or held in a folder named, on
// the command line: the replay of kept inputs in builds without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!testfs::IsFolder(argv[i])) {
      inputs.push_back(argv[i]);
      continue;
    }
    for (const std::string& name : testfs::List(argv[i])) {
      const std::string path = testfs::Join(argv[i], name);
      if (!testfs::IsFolder(path)) inputs.push_back(path);
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 1;
  }
  for (const std::string& path : inputs) {
    const std::string bytes = testfs::ReadBytes(path);  // throws, and so fails, when unreadable
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replay: %zu inputs, none failed\n", inputs.size());
  return 0;
}
