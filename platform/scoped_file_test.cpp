#include "platform/scoped_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fault_os.h"
#include "tests/support/test_fs.h"

namespace {

// The file is closed once, through the Os that opened it, however its holder
// goes; a holder of none closes nothing.
TEST(ScopedFile, ClosesWhatItHoldsOnceThroughItsOs) {
  testfs::TempDir dir;
  const std::string path = dir / "a.XA";
  testfs::WriteBytes(path, "xa");
  os::FaultOs faults(os::SystemOs());
  for (const bool opened : {true, false}) {
    const int before = faults.calls(os::CallKind::kClose);
    {
      std::string err;
      os::ScopedFile file(faults,
                          faults.OpenRead((opened ? path : dir / "missing.XA").c_str(), &err));
      EXPECT_EQ(opened, static_cast<bool>(file)) << err;
      char byte = 0;
      size_t got = 0;
      if (opened) {
        EXPECT_TRUE(faults.Read(file.get(), &byte, 1, &got, &err)) << err;
      }
      EXPECT_EQ(before, faults.calls(os::CallKind::kClose));
    }
    EXPECT_EQ(before + (opened ? 1 : 0), faults.calls(os::CallKind::kClose)) << opened;
  }
}

}  // namespace
