// Finishing what an earlier run began: a run that was killed, or whose decoder
// could not start, leaves song files that name WAV files the decoder never
// made. The walk runs the decoder for such a folder although nothing in it is
// converted now.
#pragma once

#include <set>
#include <string>

// True when one of `named` (the NameKey of each sound file the folder's song
// files name, as ReadNamedSounds read them) is the WAV counterpart of an XA
// file of `folder` and that WAV file is missing or empty. False with *err set
// when the folder could not be looked at.
bool DecodePending(const char* folder, const std::set<std::string>& named, std::string* err);
