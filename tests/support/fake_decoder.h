// A stand-in for the XA decoder: the test binary itself, started again with
// a marker in its environment. It records what it was given and makes WAV
// files the way the real decoder does, so that tests see both the start-up
// and its effect, natively and under Wine alike.
//
// A test binary that wants it calls FakeDecoderMainIfMarked() from a static
// initializer (KSQ_FAKE_DECODER_HOOK below); in a child it never returns.
#pragma once

#include <string>
#include <vector>

namespace fakedecoder {

// What one run was given.
struct Run {
  std::string command_line;       // Windows: GetCommandLineA; POSIX: argv[1..] joined by blanks
  std::vector<std::string> args;  // argv[1..] (POSIX)
  std::string working_folder;
  unsigned long startup_flags = 0;  // Windows: STARTUPINFOA.dwFlags
  unsigned show_window = 0;         // Windows: STARTUPINFOA.wShowWindow
};

// How the next runs behave; every run appends its record to `record_file`.
struct Behaviour {
  std::string record_file;
  int exit_code = 0;
  bool make_wav = true;            // one WAV file beside each XA file matched
  std::string no_wav_prefix = "";  // XA files whose names start so get none
};

// Sets the environment so that children started from now on are fake decoders.
void Arm(const Behaviour& behaviour);
void Disarm();
// The program to name as the decoder: this test binary.
std::string Program();
// The runs recorded in `record_file`, in order.
std::vector<Run> ReadRuns(const std::string& record_file);

void FakeDecoderMainIfMarked();

// The WAV file the real decoder makes of an XA file holding `xa_bytes`; a
// decoder failure ends the test binary with the reason.
std::string DecodedWav(const std::string& xa_bytes);

namespace detail {  // the platform's half
std::string GetEnv(const char* name);
Run ThisRun();
// The wildcard path the decoder was given, or "" when the arguments are wrong.
std::string PatternGiven(const Run& run);
[[noreturn]] void Exit(int code);
}  // namespace detail

}  // namespace fakedecoder

#define KSQ_FAKE_DECODER_HOOK \
  static const int ksq_fake_decoder_hook = (fakedecoder::FakeDecoderMainIfMarked(), 0)
