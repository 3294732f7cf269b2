// Running the whole job over a collection for the fault tests: ksqconv's own
// command in this process, and what a finished job must have done.
#pragma once

#include <string>
#include <vector>

#include "tests/faults/collection.h"
#include "tests/support/promise.h"

namespace faults {

// Where the collections go: a memory-backed folder where there is one (the
// job flushes every file it writes, many times over in the sweep), else "".
std::string ScratchBase();

// A number the environment sets for a longer or a repeated run (KSQ_CRASH_KILLS,
// a seed), else `fallback`.
int EnvInt(const char* name, int fallback);

// The programs beside the tests: the decoder and ksqconv.
std::string DecoderPath();
std::string KsqconvPath();

// "-j N" when KSQ_JOBS=N is set (scripts/faults-long: one folder after
// another), else nothing: ksqconv's own bound, many folders in flight at once.
std::vector<std::string> JobsOption();

// [-j N] ksqconv --delete-xa --decoder DECODER FOLDER... for the collection.
std::vector<std::string> JobArguments(const Collection& c, const std::string& decoder);

// Every song file converted, every decodable XA file replaced by its WAV file.
void ExpectJobDone(const Collection& c, const promise::Tree& before, const promise::Tree& after);

// Where `actual` is like neither a job done in one fault-free run (`once`) nor
// in two (`twice`), path by path: one line per path; empty when finished. The
// folders behind the file in the drop are left out.
std::vector<std::string> Unfinished(const Collection& c, const promise::Tree& once,
                                    const promise::Tree& twice, const promise::Tree& actual);

}  // namespace faults
