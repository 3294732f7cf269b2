// The folder lock behind Os::LockFolder, private to platform/: a byte-range
// lock on byte 0 of the folder's lock file that both builds take (natively an
// open-file-description lock, on Windows LockFileEx; Wine maps the latter to
// POSIX locks, which conflict with the former), so that runs of the Linux and
// the Windows build, on one machine or over a share, take turns. The system's
// own lock on the folder (flock, a named mutex) is taken too, after the file's,
// and alone where no lock file can be made.
#pragma once

#include <string>

namespace os {

struct FolderLock;

FolderLock* TakeFolderLock(const char* folder, bool wait, bool* busy, std::string* err);
void ReleaseFolderLock(FolderLock* lock);

}  // namespace os
