// A reason as tests below the wordings show it in their failure messages:
// its problem and subject by number, its path and the system's line.
#pragma once

#include <string>

#include "common/reason.h"

inline std::string ReasonDump(const Reason& r) {
  std::string text = "problem " + std::to_string(static_cast<int>(r.problem)) + ", subject " +
                     std::to_string(static_cast<int>(r.subject));
  if (!r.path.empty()) text += ", " + r.path;
  if (!r.system.empty()) text += ": " + r.system;
  for (const Reason& cause : r.causes) text += " (" + ReasonDump(cause) + ")";
  return text;
}
