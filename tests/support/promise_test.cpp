#include "tests/support/promise.h"

#include <gtest/gtest.h>

namespace {

using promise::Entry;
using promise::Tree;

Entry F(const std::string& bytes) { return Entry{false, bytes}; }

TEST(Promise, AcceptsAConvertedCollectionAndCatchesEachBrokenPromise) {
  const Tree before = {{"S", Entry{true, ""}},
                       {"S/A.KSQ", F("#WAV01 a.XA\n")},
                       {"S/a.XA", F("xa")},
                       {"S/OLD.KS_", F("old")}};
  Tree good = before;
  good["S/A.KSQ"] = F("#WAV01 a.WAV\r\n");
  good["S/A.KS_"] = F("#WAV01 a.XA\n");
  good["S/a.WAV"] = F("RIFF");
  good.erase("S/a.XA");
  EXPECT_TRUE(promise::Check(before, good).empty());
  EXPECT_TRUE(promise::Check(before, before).empty());

  struct Case { const char* what; Tree after; };
  std::vector<Case> cases;
  Tree t = good; t["S/A.KS_"] = F("#WAV01 a.XA");                  cases.push_back({"backup not exact", t});
  t = good; t["S/A.KSQ"] = F("#WAV01 a.WAV\n");                     cases.push_back({"wrong conversion", t});
  t = good; t.erase("S/a.WAV");                                     cases.push_back({"XA deleted, no WAV", t});
  t = good; t["S/OLD.KS_"] = F("new");                              cases.push_back({"older backup touched", t});
  t = good; t["S/~kqv0001.tmp"] = F("");                            cases.push_back({"temporary file left", t});
  t = before; t["S/A.KS_"] = F("#WAV01 a.XA\n");                   cases.push_back({"backup, no conversion", t});
  t = good; t["OUT.txt"] = F("x");                                  cases.push_back({"new file elsewhere", t});
  for (const Case& c : cases) EXPECT_FALSE(promise::Check(before, c.after).empty()) << c.what;

  // An interrupted run may leave a temporary file and a linked backup copy.
  t = before;
  t["S/A.KS_"] = F("#WAV01 a.XA\n");
  t["S/~kqv0001.tmp"] = F("#WAV01");
  EXPECT_TRUE(promise::Check(before, t, {true}).empty());
}

}  // namespace
