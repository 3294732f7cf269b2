// The song file rewrite: XA declarations end in "WAV", the former content is
// kept as the backup copy beside the song file (its name with the last byte
// replaced by "_").
//
// Nothing is lost on the way: the converted text goes to a temporary file of
// ours in the same folder, and only a complete, flushed temporary file is put
// in place, in an order that leaves the song file path holding the old or the
// new content at every moment. On failure the state before the call is
// restored, or one that the next run carries on from: a backup copy holding
// the song file's very bytes, with the read-only attribute the song file lent
// and could not get back. Where an attribute is lost all the same, the reason
// says so.
#pragma once

#include <string>

#include "common/path.h"
#include "common/reason.h"

namespace os {
struct File;
}
class SongTextWriter;

// The backup copy path: `song_path` with its last byte replaced by "_".
// False when that equals the song file path (it ends in "_").
bool BackupCopyPath(const char* song_path, PathBuffer* backup);

// Rewrites the song file. True only when it was converted and its backup copy
// holds exactly its former bytes and attributes; false with the reason
// otherwise (see above for what is then left).
bool ConvertSongFile(const char* path, Reason* why);

// False with the reason ConvertSongFile would give when it would refuse the
// song file before writing anything (the dry run's answer); changes nothing.
bool SongFileConvertible(const char* path, Reason* why);

// Writes what the rewrite makes of the song file open as `in` into `writer`,
// from where `in` stands; the caller finishes the writer. False with the
// reason when reading or writing failed.
bool WriteConvertedText(os::File* in, SongTextWriter& writer, std::string* err);

// Removes temporary files an interrupted rewrite left in `folder`
// (IsRewriteTemporaryName). Returns how many were removed; those that stay go
// to `stuck`, each with why.
int RemoveRewriteLeftovers(const char* folder, std::vector<FileReason>* stuck);
