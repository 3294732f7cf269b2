// Whether another holder has a folder's lock: a try that lets go at once.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/os.h"

inline bool FolderBusy(const std::string& folder) {
  bool busy = false;
  std::string err;
  os::FolderLock* lock = os::SystemOs().LockFolder(folder.c_str(), false, &busy, &err);
  EXPECT_TRUE(lock || busy) << err;
  EXPECT_EQ("", err);
  os::SystemOs().UnlockFolder(lock);
  return busy;
}
