#include "cli/command.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  return RunCommand(argc, argv, os::WriteStream, os::IsTerminal(os::Stream::kErr));
}
