// Putting a converted song file back from its backup copy: the checks that
// tell our conversion from anything else, and the restore itself.
#pragma once

#include <string>
#include <vector>

// Whether the song file at `song` holds exactly the bytes that the rewrite
// makes of the backup copy at `backup`. Both are read once, side by side;
// nothing is written. False with the reason when either could not be read
// (*same is then false too).
bool IsConversionOf(const char* song, const char* backup, bool* same, std::string* err);

// The sound file names that the song file at `path` declares, in the order
// declared: only those of its XA declarations (the lines the rewrite
// converts) when `xa_only`, else those of every sound declaration. False with
// the reason when the song file could not be read to its end.
bool DeclaredSoundNames(const char* path, bool xa_only, std::vector<std::string>* names,
                        std::string* err);

// Puts the backup copy in place of the song file in one rename, so that the
// song file path holds the converted or the original content at every moment
// and the original keeps its attributes (its permission bits on POSIX). False
// with the reason when it stayed as it was.
bool RestoreSongFile(const char* song, const char* backup, std::string* err);
