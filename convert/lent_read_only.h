// Windows replaces no read-only file and deletes no name of one. A file about
// to be replaced or removed there lends its read-only attribute for that one
// step and gets it back should the step fail; elsewhere nothing is lent.
#pragma once

#include <cstdint>
#include <string>

#include "common/reason.h"

class LentReadOnly {
 public:
  // The file at `path` (kept by the caller), whose attributes are `attributes`.
  LentReadOnly(const char* path, uint32_t attributes) : path_(path), attributes_(attributes) {}
  LentReadOnly(const LentReadOnly&) = delete;
  LentReadOnly& operator=(const LentReadOnly&) = delete;
  // What is still lent is given back (where that fails, the caller's failure
  // that made it return early is the reason that stands).
  ~LentReadOnly() {
    std::string ignored;
    GiveBack(&ignored);
  }

  // Whether a file of these attributes must lend it on this system.
  static bool Needed(uint32_t attributes);
  // Takes the attribute away where that is needed; false with *err set when
  // it could not be taken (then nothing is lent).
  bool Lend(std::string* err);
  // False with *err set when the file still lacks it (it is given back once).
  bool GiveBack(std::string* err);
  // The step succeeded: the path holds another file now, or none, and nothing
  // is given back to it.
  void Done() { lent_ = false; }

 private:
  const char* path_;
  uint32_t attributes_;
  bool lent_ = false;
};

// Why a step failed (`step_err`) and left the file at `path` without the
// attribute it lent, which could not be given back (`attr_err`).
Reason ReadOnlyLostOnTheWay(Subject subject, const char* path, const std::string& step_err,
                            const std::string& attr_err);

// Gives the file at `path` the read-only attribute unless it has it: what a
// song file lent to a rewrite cut short comes back.
bool ReturnReadOnly(const char* path, std::string* err);
