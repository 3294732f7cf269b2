#include "app/song_folders.h"

#include "common/file_names.h"
#include "common/path.h"
#include "convert/named_sounds.h"

namespace {

// Adds what the song files of `folder` name through a folder part.
void GatherFolder(const PathBuffer& folder, size_t item, NamedThroughFolders* named) {
  PathBuffer pattern = folder;
  if (!JoinPath(pattern, kSongFilePattern)) return;  // the walk skips the folder too
  os::DirSearch search;
  std::string err;
  for (bool found = search.First(pattern.c_str(), os::kEveryAttribute, &err); found;
       found = search.Next(&err)) {
    if (!IsSongFileEntry(search.attributes(), search.name())) continue;
    PathBuffer song = folder;
    if (!JoinPath(song, search.name().c_str())) continue;  // skipped by the walk, noted there
    // What leads to no plain file (a dangling link, a loop, a pipe) no player
    // reads either; the walk tells of it where it meets it.
    os::PathTarget target;
    if (!os::CurrentOs().ResolvePath(song.c_str(), &target, nullptr) || !target.regular_file)
      continue;
    NamedSounds sounds;
    std::string read_err;
    if (!ReadSongFileNames(song.c_str(), &sounds, &read_err))
      named->Unread(song.c_str(), read_err, false, item);
    for (const std::string& name : sounds.through_folders) named->Add(folder.c_str(), name);
  }
  if (!err.empty()) named->Unread(folder.c_str(), err, true, item);
}

}  // namespace

CollectionEntry KindOfCollectionEntry(const os::DirSearch& entry) {
  // ".." is the folder above the dropped one, which the user never dropped.
  if (entry.name().empty() || entry.name() == "..") return CollectionEntry::kPassedOver;
  if (!entry.query_error().empty()) return CollectionEntry::kUnqueried;
  const uint32_t kind = entry.attributes();
  // A link may lead anywhere, outside the drop or to the folder above; one
  // that leads to a plain file is no song folder either way.
  if ((kind & os::kAttrReparsePoint) && ((kind & os::kAttrDirectory) || !(kind & os::kAttrArchive)))
    return CollectionEntry::kLink;
  // A plain file holds no song files.
  if (!(kind & os::kAttrDirectory)) return CollectionEntry::kPassedOver;
  return CollectionEntry::kSongFolder;
}

NamedThroughFolders GatherNamedThroughFolders(const std::vector<DroppedItem>& items) {
  NamedThroughFolders named;
  for (size_t item = 0; item < items.size(); ++item) {
    const std::string& path = items[item].path;
    if (!items[item].has_name || path.empty()) continue;
    uint32_t attributes = 0;
    const bool there = os::CurrentOs().GetAttributes(path.c_str(), &attributes, nullptr);
    if (there && !(attributes & os::kAttrDirectory)) break;  // the walk stops there
    PathBuffer pattern;
    if (!pattern.Assign(path.c_str()) || !JoinPath(pattern, "*.*")) continue;
    os::DirSearch entries;
    std::string err;
    for (bool found = entries.First(pattern.c_str(), kCollectionEntryMask, &err); found;
         found = entries.Next(&err)) {
      // An entry that cannot be looked at is noted by the walk, and left alone.
      if (KindOfCollectionEntry(entries) != CollectionEntry::kSongFolder) continue;
      PathBuffer folder;
      if (folder.Assign(path.c_str()) && JoinPath(folder, entries.name().c_str()))
        GatherFolder(folder, item, &named);
    }
    // A folder that is gone holds nothing.
    if (!err.empty() && there) named.Unread(path, err, true, item);
  }
  return named;
}
