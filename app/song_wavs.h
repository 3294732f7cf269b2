// The WAV names a song file comes to have: before the rewrite, whether the
// decoder can make each one, whether anything of the user's is in its way, and
// whether it is the decode of one XA file alone as the folder compares names;
// after the decoder's run, whether each one is there.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/path.h"
#include "common/reason.h"

// Whether the folder opens names without regard to ASCII letter case: always
// on Windows, where a.WAV and A.WAV are one file even in a folder that lists
// both; elsewhere as the volume answers: one of `names` (entries of `folder`
// that a search lists whatever their letter case, so that none is left out)
// with one letter's case changed, a name no entry of `names` has, still opens.
// Where no such name is found, or the answer cannot be had, it counts as
// ignoring case (which refuses more).
bool FolderIgnoresCase(const char* folder, const std::vector<std::string>& names);

// False with the reason when an XA file of `folder` is there that a rewritten
// declaration would name as a WAV file the decoder cannot make, by its name or
// its whole path. (A name that long for a file that is not there names nothing
// before or after.)
bool WavNamesFit(const PathBuffer& folder, const std::vector<std::string>& xa_names,
                 Reason* reason);

// False with the reason when a file is there already under the WAV name that
// a rewritten declaration would name for an XA file of `folder`, and it is not
// what the decoder makes of that XA file: the user's own, which no song file
// may come to name in place of the XA file, and no decoder run replace. Each
// WAV name is looked at once per folder (`looked_at`).
bool NoWavInTheWay(const PathBuffer& folder, const std::vector<std::string>& xa_names,
                   std::map<std::string, Reason>* looked_at, Reason* reason);

// The folder's XA files by the WAV name each decodes to, looked up as the
// folder compares names. Listed once, when first asked.
class FolderWavNames {
 public:
  explicit FolderWavNames(const PathBuffer& folder) : folder_(folder) {}
  // False with the reason when a name of `xa_names` would become a WAV name
  // that two or more XA files of the folder decode to: whichever the decoder
  // writes last, a song file would name another file's sound. False too when
  // the XA files could not all be listed.
  bool NoTwins(const std::vector<std::string>& xa_names, Reason* reason);

 private:
  void List();

  const PathBuffer& folder_;
  bool listed_ = false;
  bool ignore_case_ = true;
  Reason unlisted_;  // why the XA files could not all be listed
  std::map<std::string, std::vector<std::string>> by_wav_;
};

// The WAV names of `xa_names` that are not there as files in `folder` now,
// each with why: no such XA file, or the decoder made none.
std::vector<FileReason> MissingWavs(const PathBuffer& folder,
                                    const std::vector<std::string>& xa_names);
