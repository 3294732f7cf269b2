// The XA files that song files of a drop name through a folder part
// ("snd/kick.XA", "../common/hat.XA"). Such a line is never converted, so the
// file it names must outlive every clean-up of the run, in whichever song
// folder of the drop it lies. Gathered before the first song folder is
// changed, and only read afterwards.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "common/reason.h"

class NamedThroughFolders {
 public:
  // `name` as a song file in `song_folder` writes it. Its path is kept twice:
  // as written, folded and with "." and ".." taken out, and as the file it
  // leads to now (links followed). Only names ending in "XA" count: the
  // clean-up deletes nothing else.
  void Add(const std::string& song_folder, const std::string& name);
  // A song file (or a folder's song files: `search`) that could not be read,
  // `why`: what it names is not known, so no XA file may go. The first is kept.
  void Unread(const std::string& path, const std::string& why, bool search, size_t item);
  const std::string& unread() const { return unread_; }
  const std::string& unread_why() const { return unread_why_; }
  bool unread_search() const { return unread_search_; }
  size_t unread_item() const { return unread_item_; }  // the dropped item it lies in

  // Why the XA file at `xa_path` stays for a song file elsewhere, or none.
  Reason ReasonToKeep(const std::string& xa_path) const;
  bool empty() const { return paths_.empty() && unread_.empty(); }

 private:
  std::set<std::string> paths_;
  std::set<std::pair<uint64_t, uint64_t>> files_;  // volume, file
  std::string unread_, unread_why_;
  bool unread_search_ = false;
  size_t unread_item_ = 0;
};

// A path as written, ASCII letters upper-cased, separators made one, and "."
// and ".." taken out where the path itself says what they stand for.
std::string FoldedPathKey(const std::string& path);
