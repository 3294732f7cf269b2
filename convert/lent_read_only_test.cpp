/*
 * Checks the loan through a whole step, with and without an injected failure, and then
 * ReturnReadOnly on its own. The helpers ask the real system directly, so they neither meet nor
 * use up an injected fault.
 */
#include "convert/lent_read_only.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fault_os.h"
#include "platform/os.h"
#include "tests/support/test_fs.h"

namespace {

bool ReadOnly(const std::string& path) {
  uint32_t a = 0;
  EXPECT_TRUE(os::SystemOs().GetAttributes(path.c_str(), &a, nullptr)) << path;
  return (a & os::kAttrReadOnly) != 0;
}

uint32_t Attributes(const std::string& path) {
  uint32_t a = 0;
  os::SystemOs().GetAttributes(path.c_str(), &a, nullptr);
  return a;
}

// Lent only where the system needs it, for as long as the step is not done,
// and given back unless the step succeeded.
TEST(LentReadOnly, LentForTheStepAndGivenBackUnlessDone) {
  // The expected values follow the system: where it replaces read-only files, nothing is lent and
  // the attribute stays throughout.
  const bool refuses = os::SystemOs().ReplaceRefusesReadOnly();
  struct Case {
    const char* what;
    bool read_only;
    bool fail_lend;  // the attribute cannot be taken away
    bool done;       // the step succeeded
    bool lent;       // the file lacks the attribute during the step
    bool read_only_after;
  } cases[] = {
      {"step failed", true, false, false, refuses, true},
      {"step done", true, false, true, refuses, !refuses},
      {"plain file", false, false, false, false, false},
      {"lend refused", true, true, false, false, true},
  };
  for (const Case& c : cases) {
    testfs::TempDir dir;
    const std::string path = dir / "S.KSQ";
    testfs::WriteBytes(path, "x");
    testfs::SetReadOnly(path, c.read_only);
    {
      // The loan is declared last in this block and so destroyed first: its destructor still runs
      // on the fault layer, and the check after the block sees what it gave back.
      os::FaultOs faults(os::SystemOs());
      os::ScopedOs scoped(faults);
      if (c.fail_lend) faults.FailNth(os::CallKind::kAttributes, 1);
      LentReadOnly loan(path.c_str(), Attributes(path));
      std::string err;
      // Without a need to lend, Lend makes no attribute call, so the fault is not met and Lend
      // succeeds.
      const bool lend_fails = c.fail_lend && refuses;
      EXPECT_EQ(!lend_fails, loan.Lend(&err)) << c.what;
      EXPECT_EQ(lend_fails, !err.empty()) << c.what;
      // The plain file lacks the attribute too, but never lent it; the second condition keeps it
      // from counting.
      EXPECT_EQ(c.lent, !ReadOnly(path) && c.read_only) << c.what;
      if (c.done) loan.Done();
    }
    EXPECT_EQ(c.read_only_after, ReadOnly(path)) << c.what;
    // Windows deletes no read-only file, so the attribute is cleared before the folder goes.
    testfs::SetReadOnly(path, false);
  }
}

TEST(ReturnReadOnly, GivesTheAttributeOnlyWhereItLacks) {
  testfs::TempDir dir;
  const std::string lacks = dir / "A.KSQ", has = dir / "B.KSQ";
  testfs::WriteBytes(lacks, "x");
  testfs::WriteBytes(has, "x");
  testfs::SetReadOnly(has, true);
  std::string err;
  EXPECT_TRUE(ReturnReadOnly(lacks.c_str(), &err)) << err;
  EXPECT_TRUE(ReturnReadOnly(has.c_str(), &err)) << err;
  EXPECT_TRUE(ReadOnly(lacks));
  EXPECT_TRUE(ReadOnly(has));
  // A missing file fails at reading its attributes, before anything is set.
  EXPECT_FALSE(ReturnReadOnly((dir / "gone.KSQ").c_str(), &err));
  EXPECT_FALSE(err.empty());
  testfs::SetReadOnly(lacks, false);
  testfs::SetReadOnly(has, false);
}

}  // namespace
