// The song file scan: does a song file declare sound files in the XA format?
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// If the last byte of `text` is a line feed, it becomes the terminating zero.
void StripNewline(char* text);

// 1 when the first bytes of `text` equal `prefix`, ASCII letters upper-cased;
// else 0. Reads no byte of `text` behind its terminating zero.
int StartsWithNoCase(const char* text, const char* prefix);

// The XA declaration test on one line as read: `line` holds `*length` bytes
// (its line feed included where it has one) and a zero behind them. A line that
// passes the first two steps ("#" in column 1, at least 4 bytes) loses its line
// feed, and *length follows. A line holding a zero byte is never a declaration.
bool IsXaDeclaration(char* line, size_t* length);

// The sound declaration grammar, one rule for every reader of song files that
// asks which file a line names: "#WAV" in any letter case, an identifier of any
// length (bytes other than blanks), one or more blanks (space or tab), and the
// sound file's name up to the end of the line, its line feed and trailing
// blanks left out (a zero byte ends the line). False when `line` (`length`
// bytes, a line feed perhaps among them) names no file that way. Unlike the XA
// declaration test, it reads the whole line.
bool SoundFileName(const char* line, size_t length, size_t* name_begin, size_t* name_length);

// The sound files a song file names, as the scan reads them.
struct SongNames {
  // Names on XA declarations, which the rewrite turns into WAV names.
  std::vector<std::string> rewritten;
  // Names on every other sound declaration line, which stay as they are.
  std::vector<std::string> unchanged;
};

// True when the song file at `path` holds at least one XA declaration; false
// also when it cannot be opened or read.
bool SongUsesXa(const char* path);
// The same; when the song file could not be opened or read to its end, *err
// says why (else it is left empty), and the answer is that of the lines read.
bool SongUsesXa(const char* path, std::string* err);
// The same, also collecting the names of the lines read into *names.
bool SongUsesXa(const char* path, std::string* err, SongNames* names);
