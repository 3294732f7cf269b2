#include "tests/faults/collection.h"

#include <cstdint>

#include "tests/support/test_fs.h"
#include "xa/testing/xa_encoder.h"

namespace faults {
namespace {

using testfs::Join;
using xa::testing::FileKind;

// A short tone in one of the containers; every file a little different.
std::string XaFile(int n) {
  xa::testing::StreamOptions o;
  o.channels = n % 2 ? 1 : 2;
  o.sample_rate = n % 3 ? 37800 : 18900;
  const FileKind kinds[] = {FileKind::kRaw2352, FileKind::kRiffCdxa, FileKind::kMode2_2336};
  std::vector<xa::testing::Sector> sectors = xa::testing::EncodeStream(
      o, xa::testing::Tone(300 + 40 * n, 0.02, o.channels, o.sample_rate, 0.5), nullptr);
  return xa::testing::WriteXaFile(kinds[n % 3], sectors);
}

// Two interleaved streams, as discs hold them: the WAV file gets the first alone.
std::string TwoStreamXaFile() {
  xa::testing::StreamOptions first, second;
  second.channel = 1;
  const std::vector<int16_t> tone = xa::testing::Tone(440, 0.02, 2, 37800, 0.5);
  std::vector<xa::testing::Sector> a = xa::testing::EncodeStream(first, tone, nullptr),
                                   b = xa::testing::EncodeStream(second, tone, nullptr), both;
  for (size_t i = 0; i < a.size(); ++i) both.insert(both.end(), {a[i], b[i]});
  return xa::testing::WriteXaFile(FileKind::kRaw2352, both);
}

class Builder {
 public:
  explicit Builder(const std::string& root) { c_.root = root; }

  std::string Folder(const std::string& rel) {
    testfs::MakeFolder(Full(rel));
    return rel;
  }
  void File(const std::string& rel, const std::string& bytes) {
    testfs::WriteBytes(Full(rel), bytes);
  }
  void Song(const std::string& rel, const std::string& bytes) {
    File(rel, bytes);
    c_.convertible.push_back(rel);
  }
  // An XA file the job decodes and, with the clean-up, deletes.
  void Xa(const std::string& rel) {
    File(rel, XaFile(++xa_files_));
    c_.decodable.push_back(rel);
  }
  // An XA file the job must leave alone.
  void KeptXa(const std::string& rel) { File(rel, XaFile(++xa_files_)); }
  void DropFolder(const std::string& rel, bool behind_the_file = false) {
    c_.dropped.push_back(Full(rel));
    c_.dropped_relative.push_back(rel);
    if (behind_the_file) c_.behind_the_file.push_back(rel);
  }
  void DropFile(const std::string& rel) { c_.dropped.push_back(Full(rel)); }
  std::string Full(const std::string& rel) const { return Join(c_.root, rel); }
  Collection Done() { return c_; }

 private:
  Collection c_;
  int xa_files_ = 0;
};

std::string In(const std::string& folder, const std::string& name) { return Join(folder, name); }

}  // namespace

std::string XaFileBytes(int n) { return XaFile(n); }

Collection MakeCollection(const std::string& root, int scale, bool byte_names) {
  Builder b(root);
  // The folder above the dropped ones and one beside them: never touched.
  b.File("TOP.KSQ", "#WAV01 top.XA\n");
  b.KeptXa("top.XA");
  std::string outside = b.Folder("outside");
  b.File(In(outside, "SONG.KSQ"), "#WAV01 o.XA\n");
  b.KeptXa(In(outside, "o.XA"));

  std::string c1 = b.Folder("C1");
  // Song files in the dropped folder itself, walked through ".", and a file
  // the decoder fails on, so that the clean-up keeps every XA file there.
  b.Song(In(c1, "C1.KSQ"), "#TITLE top\n#WAV01 c1.XA\n#WAV02 bad.XA\n");
  b.KeptXa(In(c1, "c1.XA"));
  b.File(In(c1, "bad.XA"), "not an XA file at all\n");
  b.File(In(c1, "file.txt"), "a plain file among the song folders\n");

  // One song folder with song files of every shape.
  std::string s1 = b.Folder(In(c1, "01"));
  b.Song(In(s1, "SONG.KSQ"),
         "#TITLE one\r\n#BPM 120\r\n#WAV01 bgm.XA\r\n#wav02 se.xa\r\n#WAV03 old.WAV\r\n"
         "#00111:0102\r\n");
  b.Xa(In(s1, "bgm.XA"));
  b.Xa(In(s1, "se.xa"));
  b.Song(In(s1, "RO.KSQ"), "#WaV01 kick.XA\n");
  testfs::SetReadOnly(b.Full(In(s1, "RO.KSQ")), true);
  b.Song(In(s1, ".hid.KSQ"), "#TITLE hidden\n#WAV02 kick.XA");  // no final line feed
  testfs::SetHidden(b.Full(In(s1, ".hid.KSQ")));
  // A line of 1,500 bytes, and a declaration of exactly 999 bytes before its line feed.
  b.Song(In(s1, "long.ksq"), "#COMMENT " + std::string(1491, 'x') + "\n#WAV03 bgm.XA\n#WAV04 " +
                                 std::string(990, 'n') + "XA\n");
  b.Xa(In(s1, "kick.XA"));
  // What the clean-up keeps although it was decoded: a file of two streams, and
  // one that a declaration with a trailing blank still names.
  b.Song(In(s1, "KEPT.KSQ"), "#WAV01 two.XA\n#WAV02  spaced.XA \n");
  b.File(In(s1, "two.XA"), TwoStreamXaFile());
  b.KeptXa(In(s1, "spaced.XA"));
  // A folder named like an XA file, and a song file that names no XA file.
  std::string named = b.Folder(In(s1, "FOLDER.XA"));
  b.File(In(named, "inside.txt"), "stays\n");
  b.File(In(s1, "plain.KSQ"), "#WAV01 bgm.WAV\n");
  std::string nested = b.Folder(In(s1, "deeper"));  // two levels deep only
  b.File(In(nested, "NEST.KSQ"), "#WAV01 n.XA\n");
  b.KeptXa(In(nested, "n.XA"));

  // An older backup copy: this song file stays as it is, and so do the XA files.
  std::string s3 = b.Folder(In(c1, "03"));
  b.File(In(s3, "SONG.KSQ"), "#WAV01 a.XA\n");
  b.File(In(s3, "SONG.KS_"), "#WAV01 older.XA\n");
  b.KeptXa(In(s3, "a.XA"));

  // Converted before, with a WAV file that is no decode of its XA file.
  std::string s7 = b.Folder(In(c1, "07"));
  b.File(In(s7, "SONG.KSQ"), "#WAV01 st.WAV\n");
  b.KeptXa(In(s7, "st.XA"));
  b.File(In(s7, "st.WAV"), "R");

#ifndef _WIN32
  // On a file system that tells letter cases apart, two XA files that decode
  // to one WAV file: the song file naming one of them is left as it is.
  std::string s8 = b.Folder(In(c1, "08"));
  b.File(In(s8, "SONG.KSQ"), "#WAV01 tw.XA\n");
  b.KeptXa(In(s8, "tw.XA"));
  b.File(In(s8, "tw.xa"), XaFile(99));
#endif

  // No song files: nothing happens here.
  std::string s5 = b.Folder(In(c1, "05"));
  b.KeptXa(In(s5, "x.XA"));

  // A hidden song folder is not walked.
  std::string hidden = b.Folder(In(c1, ".hidden"));
  testfs::SetHidden(b.Full(hidden));
  b.File(In(hidden, "SONG.KSQ"), "#WAV01 h.XA\n");
  b.KeptXa(In(hidden, "h.XA"));

  // Shift-JIS bytes (0x5C as a trail byte too), no final line feed, and a
  // declaration behind a Ctrl-Z that is never read.
  std::string c2 = b.Folder("C2");
  std::string sa = b.Folder(In(c2, "a"));
  const std::string oto = byte_names ? "\x89\xb9" : "oto", hyo = byte_names ? "\x95\x5c" : "hyo";
  b.Song(In(sa, "SJIS.KSQ"), "#TITLE " + oto + "\x8a\x79\n#WAV01 " + oto + ".XA\n#WAV02 " + hyo +
                                 ".XA\x1a#WAV09 z.XA\n");
  b.Xa(In(sa, oto + ".XA"));
  b.Xa(In(sa, hyo + ".XA"));

  for (int i = 0; i < scale; ++i) {
    for (const std::string& c : {c1, c2}) {
      std::string s = b.Folder(In(c, "p" + std::to_string(i)));
      b.Song(In(s, "SONG.KSQ"), "#TITLE plain\r\n#WAV01 s.XA\r\n#WAV02 t.xa\r\n");
      b.Xa(In(s, "s.XA"));
      b.Xa(In(s, "t.xa"));
    }
  }

  // A file in the drop ends it: the folder behind it is never walked.
  b.File("note.txt", "dropped by mistake\n");
  std::string c3 = b.Folder("C3");
  std::string s6 = b.Folder(In(c3, "1"));
  b.File(In(s6, "SONG.KSQ"), "#WAV01 c.XA\n");
  b.KeptXa(In(s6, "c.XA"));

  b.DropFolder(c1);
  b.DropFolder(c2);
  b.DropFile("note.txt");
  b.DropFolder(c3, true);
  return b.Done();
}

Collection FreshCollection(const std::string& root, int scale, bool byte_names) {
  if (testfs::Exists(root)) testfs::RemoveTree(root);
  testfs::MakeFolder(root);
  return MakeCollection(root, scale, byte_names);
}

}  // namespace faults
