// The shape both wordings share (app/wording_en.cpp, app/wording_ja.cpp): a
// table with one row for each problem of a reason and one for each kind of
// note, in the order of their enums, which the compiler checks.
#pragma once

#include <cstddef>
#include <string>

#include "app/job_vocabulary.h"
#include "common/reason.h"

struct ProblemWording {
  Problem problem;
  std::string (*text)(const Reason& reason);
};

struct NoteWording {
  NoteKind kind;
  std::string (*text)(const WalkNote& note);
};

// Whether a table has one row for each value before `count`, in order.
template <typename Row, size_t N, typename Key>
constexpr bool OneRowEach(const Row (&rows)[N], Key Row::*key, Key count) {
  if (N != static_cast<size_t>(count)) return false;
  for (size_t i = 0; i < N; ++i)
    if (static_cast<size_t>(rows[i].*key) != i) return false;
  return true;
}
