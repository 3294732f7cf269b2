/*
 * Joins names into one text with a count of those left out, and picks a text by subject; the words
 * come from the caller.
 */
#include "app/wording.h"

namespace {

std::string More(size_t count, const ListWords& words) {
  return words.more_before + std::to_string(count) + words.more_after;
}

}  // namespace

std::string Listed(const std::vector<std::string>& items, const ListWords& words) {
  std::string text;
  // No separator is put before the count, so more_before has to bring its own.
  for (size_t i = 0; i < items.size() && i < kNamesShown; ++i)
    text += (i ? words.between : "") + items[i];
  if (items.size() > kNamesShown) text += More(items.size() - kNamesShown, words);
  return text;
}

std::string ListedFiles(const WalkNote& note, const ListWords& words,
                        std::string (*reason_text)(const Reason& reason)) {
  std::string text;
  for (const FileReason& f : note.files) {
    text += (text.empty() ? "" : words.between) + f.name;
    if (!f.why.empty()) text += " (" + reason_text(f.why) + ")";
  }
  const int shown = static_cast<int>(note.files.size());
  // Compared as signed numbers, so a count below the files listed adds nothing instead of wrapping
  // to a huge one.
  if (note.count > shown) text += More(static_cast<size_t>(note.count - shown), words);
  return text;
}

std::string ForSubject(Subject subject, std::initializer_list<SubjectWords> rows,
                       const char* otherwise) {
  for (const SubjectWords& row : rows)
    if (row.subject == subject) return row.text;
  return otherwise;
}
