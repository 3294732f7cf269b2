// The English words for what the walk tells, as ksqconv prints them: every
// reason and every note, with the paths, names and numbers they carry. A
// failed system call keeps the system's own text.
#pragma once

#include <string>

#include "app/job_vocabulary.h"
#include "common/reason.h"

std::string ReasonText(const Reason& reason);
std::string NoteText(const WalkNote& note);
