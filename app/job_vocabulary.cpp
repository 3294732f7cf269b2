/*
 * Caps the files a note carries at kNamesShown while its count stays complete.
 */
#include "app/job_vocabulary.h"

WalkNote FilesNote(NoteKind kind, const std::string& path, const std::vector<FileReason>& files) {
  WalkNote note{kind, path, Reason(), static_cast<int>(files.size()), {}};
  for (size_t i = 0; i < files.size() && i < kNamesShown; ++i) note.files.push_back(files[i]);
  return note;
}
