// The window's words for what the walk tells: every note and every reason in
// Japanese, with the paths, names and numbers they carry. A failed system
// call keeps the system's own text, which Windows gives in the user's
// language. Portable, so that it is tested on every platform.
#pragma once

#include <string>

#include "app/walk.h"
#include "common/reason.h"

std::string ReasonTextJa(const Reason& reason);
std::string NoteTextJa(const WalkNote& note);
// The node under a song file whose conversion failed.
std::string SongFileFailedTextJa(const Reason& reason);
