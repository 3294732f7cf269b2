// Which entries of a dropped folder are song folders, and what the drop's song
// files name through a folder part: the walk and its look before it changes
// anything must agree on both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/job_vocabulary.h"
#include "decode/named_through_folders.h"
#include "platform/dir_search.h"
#include "platform/os.h"

// Entries of a collection folder: folders and plain files, but nothing hidden,
// system or a volume label.
constexpr uint32_t kCollectionEntryMask = os::kAttrReadOnly | os::kAttrDirectory | os::kAttrArchive;

enum class CollectionEntry {
  kPassedOver,  // "..", a nameless entry or a plain file
  kUnqueried,   // its attributes could not be read: it may be a song folder
  kLink,        // a link to a folder or to no plain file: never walked
  kSongFolder,
};
CollectionEntry KindOfCollectionEntry(const os::DirSearch& entry);

// Reads every song file of every song folder of `items` (in order, up to the
// first that is no folder) for the names it writes with a folder part.
NamedThroughFolders GatherNamedThroughFolders(const std::vector<DroppedItem>& items);
