/*
 * Builds folder trees in memory and hands them to promise::Check and promise::Differences as the
 * state before and after a run. The fixture keeps one tree from before the run, and Good() derives
 * from it the tree a correct run leaves. The first test asserts that Good() passes and then breaks
 * copies of it, so a case means something only while Good() itself is accepted. The XA and WAV
 * bytes come from one encoded tone, because a deleted XA file is accepted only beside its exact
 * decode.
 */
#include "tests/support/promise.h"

#include <gtest/gtest.h>

#include "platform/os.h"
#include "tests/support/test_fs.h"
#include "xa/testing/xa_encoder.h"
#include "xa/wav_header.h"

namespace {

using promise::Entry;
using promise::Tree;
using testfs::Join;

// Sets only the kind and the bytes. Attributes and permissions stay 0, and the cases below rely on
// that when they set another value.
Entry F(const std::string& bytes) { return Entry{false, bytes}; }
Entry D() { return Entry{true, ""}; }
// A path below the root from its names.
std::string P(std::initializer_list<const char*> names) {
  std::string path;
  for (const char* n : names) path = path.empty() ? n : Join(path, n);
  return path;
}

// A real XA file, and the WAV file our decoder writes of it.
struct Sound {
  std::string xa, wav;
};
// EncodeStream fills pcm while it makes the XA stream, so pcm may be read only after that
// statement.
Sound MakeSound() {
  xa::testing::StreamOptions o;
  std::vector<int16_t> pcm;
  Sound s;
  s.xa = xa::testing::WriteXaFile(
      xa::testing::FileKind::kRaw2352,
      xa::testing::EncodeStream(o, xa::testing::Tone(500, 0.05, 2, 37800, 0.5), &pcm));
  uint8_t header[xa::kWavHeaderSize];
  // The 2 and 37800 repeat the values given to Tone and must change together with them. The size
  // is in bytes, twice the number of int16_t samples.
  xa::MakeWavHeader(2, 37800, static_cast<uint32_t>(2 * pcm.size()), header);
  // Both parts are built with an explicit length, since the bytes may hold zeros, at which a
  // string made from a bare pointer would end.
  s.wav = std::string(reinterpret_cast<const char*>(header), sizeof header) +
          std::string(reinterpret_cast<const char*>(pcm.data()), 2 * pcm.size());
  return s;
}
const Sound kSound = MakeSound();

// C is dropped; S is a song folder in it, N a folder nested in S, and O a
// folder beside C.
class PromiseTest : public ::testing::Test {
 protected:
  const std::string song = P({"C", "S", "A.KSQ"}), backup = P({"C", "S", "A.KS_"});
  const std::string xa = P({"C", "S", "a.XA"}), wav = P({"C", "S", "a.WAV"});
  const std::string old_backup = P({"C", "S", "OLD.KS_"});
  // Members are initialized in the order they are declared, so the names used here must stay
  // declared above this tree.
  const Tree before = {{"C", D()},
                       {P({"C", "S"}), D()},
                       {song, F("#WAV01 a.XA\n")},
                       {xa, F(kSound.xa)},
                       {old_backup, F("old")},
                       {P({"C", "S", "N"}), D()},
                       {P({"C", "S", "N", "B.KSQ"}), F("#WAV01 b.XA\n")},
                       {"O", D()},
                       {P({"O", "X.KSQ"}), F("#WAV01 x.XA\n")}};
  const promise::Rules rules{false, {"C"}, nullptr};

  // The song's line feed becomes CR LF, while the backup keeps the former bytes with their bare
  // line feed. The songs in N and O stay as they were: N lies one level too deep and O beside the
  // dropped folder.
  Tree Good() const {
    Tree t = before;
    t[song] = F("#WAV01 a.WAV\r\n");
    t[backup] = F("#WAV01 a.XA\n");
    t[wav] = F(kSound.wav);
    t.erase(xa);
    return t;
  }
};

TEST_F(PromiseTest, AcceptsAConvertedCollectionAndCatchesEachBrokenPromise) {
  EXPECT_TRUE(promise::Check(before, Good(), rules).empty());
  // A run that changed nothing breaks no promise.
  EXPECT_TRUE(promise::Check(before, before, rules).empty());

  struct Case {
    const char* what;
    Tree after;
  };
  // Each case starts again from a fresh tree, so that no earlier damage is carried into it.
  std::vector<Case> cases;
  Tree t = Good();
  // Only the final line feed is missing, so the comparison must be exact to the last byte.
  t[backup] = F("#WAV01 a.XA");
  cases.push_back({"backup not exact", t});
  t = Good();
  t[song] = F("#WAV01 a.WAV\n");
  cases.push_back({"wrong conversion", t});
  t = Good();
  t.erase(wav);
  cases.push_back({"XA deleted, no WAV", t});
  t = Good();
  t[wav] = F("");
  cases.push_back({"empty WAV", t});
  t = Good();
  // Flipping one bit keeps the file's length and its start, so a look at the size or the RIFF mark
  // would not notice it.
  t[wav].bytes[t[wav].bytes.size() / 2] ^= 1;
  cases.push_back({"XA deleted, its WAV not exactly its decode", t});
  t = Good();
  t[wav] = F("RIFF....WAVE");
  cases.push_back({"XA deleted, its WAV another's", t});
  t = Good();
  t[old_backup] = F("new");
  cases.push_back({"older backup touched", t});
  t = Good();
  t[P({"C", "S", "~kqv0001.tmp"})] = F("");
  cases.push_back({"rewrite temp left", t});
  t = Good();
  t[P({"C", "S", "a.WAV~0.tmp"})] = F("RIFF");
  cases.push_back({"decoder temp left", t});
  // Starts from the unconverted tree: the backup's bytes are right, but the song was never
  // rewritten. Only an interrupted run may leave this, as the next test shows.
  t = before;
  t[backup] = F("#WAV01 a.XA\n");
  cases.push_back({"backup, no conversion", t});
  t = Good();
  t["OUT.txt"] = F("x");
  cases.push_back({"new file at the root", t});
  t = Good();
  // The conversion and its backup are correct in themselves; the place alone makes them wrong.
  t[P({"C", "S", "N", "B.KSQ"})] = F("#WAV01 b.WAV\r\n");
  t[P({"C", "S", "N", "B.KS_"})] = F("#WAV01 b.XA\n");
  cases.push_back({"nested folder walked", t});
  t = Good();
  t[P({"O", "X.KSQ"})] = F("#WAV01 x.WAV\r\n");
  t[P({"O", "X.KS_"})] = F("#WAV01 x.XA\n");
  cases.push_back({"outside converted", t});
#ifdef _WIN32
  t = Good();
  t[song].attributes = 1;
  cases.push_back({"new song read-only", t});
#else
  t = Good();
  // The tree before the run has permissions 0 here, so 0644 counts as a change.
  t[song].permissions = 0644;
  cases.push_back({"new song with other permissions", t});
  t = Good();
  t[backup].permissions = 0644;
  cases.push_back({"backup with other permissions", t});
#endif
  t = Good();
  // The bytes still read "old", so the link flag is all that tells the two entries apart.
  t[old_backup].link = true;
  cases.push_back({"older backup replaced by a link", t});
  t = Good();
  t[P({"C", "S", "B.KS_"})].link = true;
  cases.push_back({"new link", t});
  t = Good();
  t[P({"C", "S", "new"})] = D();
  cases.push_back({"new folder", t});
  // Asks only that some promise is reported, not which one; the label names the case when none is.
  for (const Case& c : cases)
    EXPECT_FALSE(promise::Check(before, c.after, rules).empty()) << c.what;

  // Against a reference run only its WAV bytes will do.
  Tree reference = Good();
  promise::Rules strict = rules;
  // Rules holds a bare pointer, so the tree must outlive the checks made with it.
  strict.reference = &reference;
  EXPECT_TRUE(promise::Check(before, Good(), strict).empty());
  t = Good();
  t[wav] = F("RIFF other");
  EXPECT_FALSE(promise::Check(before, t, strict).empty());

  // A link, where it points, stays as it was, in the dropped folders too.
  Tree with_link = before;
  Entry link;
  link.link = true;
  link.target = "../../O/X.KSQ";
  with_link[P({"C", "S", "L.KSQ"})] = link;
  EXPECT_TRUE(promise::Check(with_link, with_link, rules).empty());
  t = with_link;
  t[P({"C", "S", "L.KSQ"})].target = "elsewhere";
  EXPECT_FALSE(promise::Check(with_link, t, rules).empty());
  t = with_link;
  t[P({"C", "S", "L.KSQ"})] = F("#WAV01 x.WAV\r\n");
  EXPECT_FALSE(promise::Check(with_link, t, rules).empty());
  // An XA file the complete run keeps must stay in every run, and one that
  // shares its WAV file with another (a.xa beside a.XA) may never go.
  Tree keeps = before;
  // The XA file is still in this tree, whereas Good() erases it.
  keeps[wav] = F("RIFF....WAVE");  // it decoded there
  strict.reference = &keeps;
  EXPECT_FALSE(promise::Check(before, Good(), strict).empty());
  Tree twins = before;
  // Both names lead to a.WAV, so that one file cannot stand for two sounds. The tree's keys differ
  // in case, which keeps the two entries apart.
  twins[P({"C", "S", "a.xa"})] = F("xa too");
  Tree one_gone = Good();
  one_gone[P({"C", "S", "a.xa"})] = F("xa too");
  EXPECT_FALSE(promise::Check(twins, one_gone, rules).empty());
}

TEST_F(PromiseTest, AnInterruptedRunMayLeaveWhatALaterRunFinishes) {
  promise::Rules interrupted = rules;
  interrupted.interrupted = true;
  // The song is still unconverted, so the backup added next holds the same bytes as the song
  // itself.
  Tree t = before;
  t[backup] = F("#WAV01 a.XA\n");
  t[P({"C", "S", "~kqv0001.tmp"})] = F("#WAV01");
  t[P({"C", "S", "a.WAV~3.tmp"})] = F("RIFF");
  t[P({"C", "S", os::kFolderLockName})] = F("");
  t[P({"C", "S", os::kFolderLockAsideName})] = F("");
  EXPECT_TRUE(promise::Check(before, t, interrupted).empty());
  // A finished run removes its lock file.
  Tree locked = Good();
  locked[P({"C", "S", os::kFolderLockName})] = F("");
  EXPECT_FALSE(promise::Check(before, locked, rules).empty());
  // Not a temporary file of ours, nor one beside an XA file's WAV.
  t[P({"C", "S", "b.WAV~3.tmp"})] = F("RIFF");
  EXPECT_FALSE(promise::Check(before, t, interrupted).empty());
}

TEST(PromiseDifferences, NamesEachPathThatDiffers) {
  Tree a = {{"x", F("1")}, {"y", F("2")}}, b = {{"x", F("1")}, {"z", F("2")}};
  EXPECT_TRUE(promise::Differences(a, a).empty());
  // y and z hold the same bytes but are not paired as a rename. The extra parentheses keep the
  // comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"y: missing", "z: unexpected"}), promise::Differences(a, b));
}

}  // namespace
