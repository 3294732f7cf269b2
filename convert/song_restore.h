// Putting a converted song file back from its backup copy: the checks that
// tell our conversion from anything else, and the restore itself.
#pragma once

#include <string>

#include "common/reason.h"

// Whether the song file at `song` holds exactly the bytes that the rewrite
// makes of the backup copy at `backup`. Both are read once, side by side;
// nothing is written. False with the reason when either could not be read
// (*same is then false too).
bool IsConversionOf(const char* song, const char* backup, bool* same, std::string* err);

// Whether the song file at `song` holds exactly the bytes of the backup copy
// at `backup`: what a conversion killed after making its copy leaves. False
// with the reason when either could not be read (*same is then false too).
bool IsCopyOf(const char* song, const char* backup, bool* same, std::string* err);

// Puts the backup copy in place of the song file in one rename, so that the
// song file path holds the converted or the original content at every moment
// and the original keeps its attributes (its permission bits on POSIX). Both
// must be plain files, no links. False with the reason when it stayed as it
// was.
bool RestoreSongFile(const char* song, const char* backup, Reason* why);

// Removes the backup copy `backup` of the song file at `song` that holds its
// very bytes already (a second name of it, or an exact copy): what a
// conversion killed before the new content took the song file's place
// leaves. The song file keeps its attributes, and on Windows gets back the
// read-only attribute it lent to that conversion (held by a copy that has it
// while the song file has not). False with the reason when the backup copy
// stayed.
bool RemoveSpareBackup(const char* song, const char* backup, Reason* why);
