// A real exFAT volume, which has no hard links, through FUSE on a loop device
// (as Linux mounts many USB drives): there link() fails with EPERM and a
// rename that must not replace with EINVAL. Mounted for the object's lifetime;
// making it needs root, exfatprogs, exfat-fuse, a loop device and FUSE.
#pragma once

#include <string>

namespace faults {

class ExfatVolume {
 public:
  ExfatVolume();
  ~ExfatVolume();
  ExfatVolume(const ExfatVolume&) = delete;
  ExfatVolume& operator=(const ExfatVolume&) = delete;

  bool mounted() const { return !mount_point_.empty(); }
  // Where it is mounted; "" when it could not be, and then why_not() says why.
  const std::string& path() const { return mount_point_; }
  const std::string& why_not() const { return why_not_; }

 private:
  std::string folder_;  // holds the image and the mount point
  std::string device_;
  std::string mount_point_;
  std::string why_not_;
};

}  // namespace faults
