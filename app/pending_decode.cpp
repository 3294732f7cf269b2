/*
 * Looks through a folder's XA files for one whose WAV file still has to be made, and stops at the
 * first. The checks on disk come before the question to the song files, which costs more.
 */
#include "app/pending_decode.h"

#include "common/file_names.h"
#include "common/path.h"
#include "platform/dir_search.h"
#include "platform/os.h"

bool DecodePending(const char* folder, const NamesOfSongFiles& named, bool* xa_files,
                   std::string* err) {
  *xa_files = true;  // until the search says otherwise
  PathBuffer pattern;
  if (!pattern.Assign(folder) || !JoinPath(pattern, "*.XA")) return false;
  *xa_files = false;
  os::DirSearch search;
  for (bool found = search.First(pattern.c_str(), os::kEveryAttribute, err); found;
       found = search.Next(err)) {
    if (search.attributes() & os::kAttrDirectory) continue;
    *xa_files = true;
    std::string wav_name;
    PathBuffer wav;
    if (!WavCounterpartName(search.name(), &wav_name) || !wav.Assign(folder) ||
        !JoinPath(wav, wav_name.c_str()))
      continue;
    os::EntryStatus status;
    uint32_t attributes;
    if (os::CurrentOs().GetStatus(wav.c_str(), &status, nullptr)) {
      // An empty WAV file, or an entry that is no regular file, counts as not made and goes on to
      // the name check below.
      if (status.regular_file && status.size > 0) continue;
    } else if (os::CurrentOs().GetAttributes(wav.c_str(), &attributes, nullptr)) {
      continue;  // there but not to be looked at: the decoder would replace it
    }
    if (named().count(NameKey(wav_name))) return true;
  }
  return false;
}
