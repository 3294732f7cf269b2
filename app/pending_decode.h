// Finishing what an earlier run began: a run that was killed, or whose decoder
// could not start, leaves song files that name WAV files the decoder never
// made. The walk runs the decoder for such a folder although nothing in it is
// converted now.
#pragma once

#include <functional>
#include <set>
#include <string>

// The NameKey of each sound file the folder's song files name, as
// ReadNamedSounds reads them: read only when asked for.
using NamesOfSongFiles = std::function<const std::set<std::string>&()>;

// True when the WAV counterpart of an XA file of `folder` is missing or empty
// and one of `named`; `named` is asked only once such a WAV file is met.
// *xa_files tells whether an XA file was found at all. False with *err set
// when the folder could not be looked at.
bool DecodePending(const char* folder, const NamesOfSongFiles& named, bool* xa_files,
                   std::string* err);
