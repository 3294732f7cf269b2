// Finishing what an earlier run began: a run that was killed, or whose decoder
// could not start, leaves song files that name WAV files the decoder never
// made. The walk runs the decoder for such a folder although nothing in it is
// converted now.
#pragma once

#include <string>

// True when a song file of `folder` names a WAV file that is missing (or
// empty) while the XA file it is decoded from lies beside it. False with *err
// set when the folder could not be looked at.
bool DecodePending(const char* folder, std::string* err);
