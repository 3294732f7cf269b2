// The rules for the names of files: how a name is compared with the song
// files' references (NameKey), an XA file's WAV counterpart, and the temporary
// files the decoder and the song file rewrite write beside what they make.
// Whoever makes such a name and whoever recognises one (the leftover removal,
// the clean-up, the decoder's run, the walk and the undo) use these, so that
// the two cannot drift apart.
#pragma once

#include <cstdint>
#include <string>

// A name as the song files' references are compared with file names: ASCII
// letters upper-cased, every other byte as it is.
std::string NameKey(const std::string& name);

// The WAV file decoded from an XA file: `name` with its final two bytes "XA"
// (in any letter case) replaced by "WAV". False when `name` does not end in "XA".
bool WavCounterpartName(const std::string& name, std::string* wav_name);

// The decoder writes each WAV file as "NAME.WAV~N.tmp" (N a decimal number)
// beside its final name and renames it into place once complete; a decoder
// that was killed leaves such a file. The temporary path for `wav_path`.
std::string DecoderTemporaryPath(const std::string& wav_path, uint64_t number);
// Whether `name` (no folder) is such a temporary file's name: ".WAV" in any
// letter case, "~", one or more digits, ".tmp".
bool IsDecoderTemporaryName(const std::string& name);
// The search for them; IsDecoderTemporaryName tells ours from other matches.
constexpr char kDecoderTemporaryPattern[] = "*.WAV~*.tmp";

// The rewrite's temporary file: "~kqv", four lower-case hex digits of `number`
// (its low 16 bits), ".tmp". An 8.3 name of its own, so neither the long nor a
// short name can match "*.KSQ" or "*.XA".
std::string RewriteTemporaryName(unsigned number);
// Whether a file name (no folder) is one of those.
bool IsRewriteTemporaryName(const char* name);
// The search for them; IsRewriteTemporaryName tells ours from other matches.
constexpr char kRewriteTemporaryPattern[] = "~kqv*.tmp";

// The search for a folder's song files, and which of its matches are song
// files: neither a folder nor one of our rewrite's temporary files.
constexpr char kSongFilePattern[] = "*.KSQ";
bool IsSongFileEntry(uint32_t attributes, const std::string& name);
