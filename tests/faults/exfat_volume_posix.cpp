/*
 * Builds a throwaway exFAT volume by shell commands: an image file in a temporary folder, a loop
 * device over it, then the mount. The constructor records each thing in its member as soon as it
 * exists, and the destructor undoes just what was recorded, so a failure at any step needs no
 * clean-up of its own. The mount point is recorded last, so mounted() holds only once every step
 * has succeeded.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/faults/exfat_volume.h"
#include "tests/support/test_fs.h"

namespace faults {
namespace {

// Runs a shell command; its first line of output, or false.
bool Run(const std::string& command, std::string* out) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return false;
  char line[512] = "";
  if (!std::fgets(line, sizeof line, p)) line[0] = '\0';
  // Reads on to the end, since closing the pipe early could kill a command still writing and turn
  // its success into a failure status.
  while (std::fgetc(p) != EOF) {
  }
  int status = pclose(p);
  *out = line;
  while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
  return status == 0;
}

}  // namespace

ExfatVolume::ExfatVolume() {
  if (geteuid() != 0) {
    why_not_ = "mounting needs root";
    return;
  }
  std::string out;
  for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup"}) {
    if (!Run(std::string("command -v ") + tool, &out)) {
      why_not_ = std::string(tool) + " is not installed (apt-get install exfatprogs exfat-fuse)";
      return;
    }
  }
  // The image in memory where there is room: the job flushes every file.
  std::string tmpl =
      access("/dev/shm", W_OK) == 0 ? "/dev/shm/ksqexfat-XXXXXX" : "/tmp/ksqexfat-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so the string itself becomes the folder's path.
  if (!mkdtemp(&tmpl[0])) {
    why_not_ = "mkdtemp failed";
    return;
  }
  folder_ = tmpl;
  const std::string image = folder_ + "/volume.img", mnt = folder_ + "/mnt";
  testfs::MakeFolder(mnt);
  if (!Run("truncate -s 64M '" + image + "' && mkfs.exfat '" + image + "' >/dev/null", &out)) {
    why_not_ = "mkfs.exfat failed: " + out;
    return;
  }
  if (!Run("losetup -f --show '" + image + "'", &out) || out.empty()) {
    why_not_ = "no loop device: " + out;
    return;
  }
  device_ = out;
  if (!Run("mount.exfat-fuse '" + device_ + "' '" + mnt + "'", &out)) {
    why_not_ = "mount.exfat-fuse failed: " + out;
    return;
  }
  mount_point_ = mnt;
}

// Backwards through the constructor: the mount uses the loop device, and the device uses the image
// inside the folder.
ExfatVolume::~ExfatVolume() {
  std::string out;
  if (!mount_point_.empty()) Run("umount '" + mount_point_ + "'", &out);
  if (!device_.empty()) Run("losetup -d '" + device_ + "'", &out);
  if (!folder_.empty()) testfs::RemoveTree(folder_);
}

}  // namespace faults
