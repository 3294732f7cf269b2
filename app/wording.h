// The shape both wordings share (app/wording_en.cpp, app/wording_ja.cpp): a
// table with one row for each problem of a reason and one for each kind of
// note, in the order of their enums, which the compiler checks, and the
// machinery around the texts, so that a language brings its words alone.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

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

// The two rows without words, alike in every language: a reason with no
// problem is its path, a failed system call the system's own text.
inline std::string PathAlone(const Reason& reason) { return reason.path; }
inline std::string SystemText(const Reason& reason) { return reason.system; }

// Whether a table has one row for each value before `count`, in order.
template <typename Row, size_t N, typename Key>
constexpr bool OneRowEach(const Row (&rows)[N], Key Row::*key, Key count) {
  if (N != static_cast<size_t>(count)) return false;
  for (size_t i = 0; i < N; ++i)
    if (static_cast<size_t>(rows[i].*key) != i) return false;
  return true;
}

// The row of a table checked by OneRowEach for `key`; null past its end (a
// value the enum does not name).
template <typename Row, size_t N, typename Key>
const Row* RowFor(const Row (&rows)[N], Key key) {
  const size_t row = static_cast<size_t>(key);
  return row < N ? &rows[row] : nullptr;
}

// How a language lists names: what stands between two, and the words around
// the number of those left out.
struct ListWords {
  const char* between;
  const char* more_before;
  const char* more_after;
};

// The first kNamesShown items, then how many more there are.
std::string Listed(const std::vector<std::string>& items, const ListWords& words);
// A note's files, each with its reason in brackets where it has one, then how
// many more the note counts; empty when it names none.
std::string ListedFiles(const WalkNote& note, const ListWords& words,
                        std::string (*reason_text)(const Reason& reason));

// A text chosen by a reason's subject: that of the first row for it, else
// `otherwise`.
struct SubjectWords {
  Subject subject;
  const char* text;
};
std::string ForSubject(Subject subject, std::initializer_list<SubjectWords> rows,
                       const char* otherwise);
