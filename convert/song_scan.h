// The song file scan: does a song file declare sound files in the XA format?
#pragma once

#include <cstddef>
#include <string>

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

// True when the song file at `path` holds at least one XA declaration; false
// also when it cannot be opened or read.
bool SongUsesXa(const char* path);
// The same; when the song file could not be opened or read to its end, *err
// says why (else it is left empty), and the answer is that of the lines read.
bool SongUsesXa(const char* path, std::string* err);
