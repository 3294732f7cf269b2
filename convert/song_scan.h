// The song file scan: does a song file declare sound files in the XA format?
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whether the first bytes of `text` equal `prefix`, ASCII letters upper-cased.
// Reads no byte of `text` behind its terminating zero.
bool StartsWithNoCase(const char* text, const char* prefix);

// The XA declaration test on one line as read: `line` holds `length` bytes
// (its line feed included where it has one), and the test changes none of
// them. The line feed is no part of the declaration. A line holding a zero
// byte is never a declaration. Nor is one whose name has a folder part (see
// NamesAnotherFolder): the decoder decodes the song folder's own files only,
// so such a line stays as it is.
bool IsXaDeclaration(const char* line, size_t length);

// Whether the sound file name (`length` bytes, its end the line's) has a folder
// part by the rule for a path as the system takes it, `separator` being the
// platform's: '/' and, with the backslash, a backslash that is no Shift-JIS
// trail byte or a drive's ':'.
bool NamesAnotherFolder(const char* name, size_t length, char separator);

// What one line as read is to the rewrite; the same steps as IsXaDeclaration.
enum class XaLine { kNone, kConverted, kOtherFolder };
XaLine ClassifyXaLine(const char* line, size_t length);

// The sound declaration grammar, one rule for every reader of song files that
// asks which file a line names: "#WAV" in any letter case, an identifier of any
// length (bytes other than blanks), one or more blanks (space or tab), and the
// sound file's name up to the end of the line, its line feed and trailing
// blanks left out (a zero byte ends the line). False when `line` (`length`
// bytes, a line feed perhaps among them) names no file that way. Unlike the XA
// declaration test, it reads the whole line.
bool SoundFileName(const char* line, size_t length, size_t* name_begin, size_t* name_length);

// The same grammar over a line handed over in pieces, for a line of any length
// (SoundFileName is this over one whole line). The name's first bytes are
// kept, up to a limit, so that a line longer than any buffer still yields it.
class SoundDeclaration {
 public:
  // Keeps up to `kept_bytes` of the name.
  explicit SoundDeclaration(size_t kept_bytes = 0) : kept_bytes_(kept_bytes) {}

  // The next bytes of the line.
  void Feed(const char* data, size_t size);
  // Where the name stands in the bytes fed; false when they name no file.
  bool NameSpan(uint64_t* begin, uint64_t* length) const;
  // The name itself; false also when it is longer than the bytes kept.
  bool Name(std::string* name) const;
  // Ready for the next line.
  void Reset();

 private:
  enum class State { kPrefix, kIdentifier, kBlanks, kName, kNoName, kEnded };

  const size_t kept_bytes_;
  State state_ = State::kPrefix;
  uint64_t fed_ = 0;         // bytes fed so far (up to the first zero byte)
  uint64_t name_begin_ = 0;  // from kName on
  uint64_t name_end_ = 0;    // behind the name's last byte that is no blank or line feed
  std::string kept_;         // the name's first bytes
};

// The sound files a song file names, as the scan reads them.
struct SongNames {
  // Names on XA declarations, which the rewrite turns into WAV names.
  std::vector<std::string> rewritten;
  // Names on XA declarations that name a file in another folder, left as they are.
  std::vector<std::string> elsewhere;
};

// True when the song file at `path` holds at least one XA declaration (a line
// the rewrite converts); false also when it cannot be opened or read. When it
// could not be opened or read to its end, *err says why (else it is left
// empty), and the answer is that of the lines read, whose names are collected
// into *names.
bool SongUsesXa(const char* path, std::string* err, SongNames* names);
