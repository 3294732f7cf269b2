// The undo of a conversion in one song folder: song files put back from their
// backup copies where that is safe, then the WAV files our decoder made that
// nothing needs any more removed. The walk (walk.cpp) reaches the song
// folders as a conversion does and hands each one here.
#pragma once

#include <string>

#include "app/job_vocabulary.h"
#include "common/path.h"
#include "platform/dir_search.h"

// Undoes the conversion in `folder`, whose song file search `songs` stands at
// its first entry. A song file is put back only when it is exactly what the
// rewrite makes of its backup copy and every XA file that backup copy declares
// is still in the folder (any letter case), or gone together with its WAV file;
// otherwise both stay, with a note. A backup copy that holds the song file's
// very bytes (a killed conversion's) goes. A WAV file goes only when it is the
// exact decode of the XA file beside it as that is now (WavIsExactDecode) and
// no song file of the folder names it once the song files are back.
// `events` hears SongFile just before a song file is put back (in a dry run:
// one that would be), SongFileFailed when that failed, and the notes.
void UndoSongFolder(const PathBuffer& folder, os::DirSearch& songs, bool dry_run,
                    WalkEvents& events, WalkResult* result);

// Names the backup copies of `folder` (`*.KS_`) with no song file beside them
// (the user deleted or renamed it) and leaves them: such a copy may be the
// only one left of its song's former content. UndoSongFolder does this too;
// the walk calls it for a folder without song files.
void NoteOrphanBackups(const PathBuffer& folder, WalkEvents& events, WalkResult* result);
