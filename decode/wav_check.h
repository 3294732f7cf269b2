// Whether a WAV file is what our decoder writes of an XA file, as both are
// now, and if not, why not (in the words of a Reason).
#pragma once

#include "common/reason.h"

// The exact binding: true when the WAV file at `wav_path` holds exactly what
// our decoder writes of the XA file at `xa_path` as that is now, and the
// decode lost nothing of the XA file's one audio stream (xa/exact_decode.h:
// the XA file is decoded again). Else false, and *why says why not.
bool WavIsExactDecode(const char* xa_path, const char* wav_path, Reason* why);

// Whether the decoder may write the WAV file at `wav_path` for the XA file at
// `xa_path` without destroying anything: there is none, or it holds already
// what the decoder writes of the XA file (an earlier run's). Else false, and
// *why says what is in the way.
bool WavIsAbsentOrOurs(const char* xa_path, const char* wav_path, Reason* why);
