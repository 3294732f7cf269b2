// The song folder walk: one drop (or one ksqconv run) from the dropped items'
// paths to the last clean-up. It knows nothing of windows or terminals and
// reports everything through WalkEvents, which the main window (TForm1) and
// ksqconv's console log implement.
#pragma once

#include <vector>

#include "app/job_vocabulary.h"

// Walks the items in order. The decoder started is XaDecoderPath. With
// options.jobs above 1 up to that many song folders are worked on at once,
// each on a thread of its own; `events` then sees its calls one at a time,
// from the calling thread or the folders' threads, the lines in the order of
// one folder after another (DecoderStarted, DecoderEnded and CleanUpWanted as
// they happen). With
// options.undo the song folders are reached alike and each is undone
// (app/undo.h); no decoder runs then.
WalkResult WalkDrop(const std::vector<DroppedItem>& items, const WalkOptions& options,
                    WalkEvents& events);
