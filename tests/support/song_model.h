// A plain, byte-by-byte model of how a song file is read and rewritten, written
// apart from the real code so that tests and fuzzers can check it against this.
#pragma once

#include <string>

namespace model {

// Whether one line as read (at most 999 bytes, its line feed included where it
// has one) is an XA declaration.
bool IsDeclaration(std::string line);

// The new song file for `input`; *uses_xa tells whether any line is a declaration.
std::string Rewrite(const std::string& input, bool* uses_xa);

}  // namespace model
