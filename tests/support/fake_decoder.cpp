/*
 * Carries a test's wishes to a child process and the child's record back. Arm puts a Behaviour
 * into environment variables, which children inherit; in a child, FakeDecoderMainIfMarked finds
 * them, appends a record of the start, makes the WAV files and ends the process. The test then
 * parses the records with ReadRuns, whose keys must match those written there. DecodedWav stands
 * apart: it decodes in the calling process and needs no Arm.
 */
#include "tests/support/fake_decoder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/os.h"
#include "tests/support/test_fs.h"
#include "xa/decode_file.h"

namespace fakedecoder {
namespace {

constexpr char kRecord[] = "KSQ_FAKE_DECODER";
constexpr char kExit[] = "KSQ_FAKE_DECODER_EXIT";
constexpr char kMakeWav[] = "KSQ_FAKE_DECODER_MAKE_WAV";
constexpr char kNoWavPrefix[] = "KSQ_FAKE_DECODER_NO_WAV";

// What the real decoder does: a WAV beside each XA file.
void MakeWavFiles(const std::string& pattern, const std::string& no_wav_prefix) {
  size_t cut = pattern.find_last_of(os::kSeparator);
  // A bare pattern is the working folder's.
  std::string folder = cut == std::string::npos ? "." : pattern.substr(0, cut);
  os::FindEntry entry;
  os::FindState* search = os::SystemOs().FindFirst(pattern.c_str(), &entry, nullptr);
  for (bool found = search != nullptr; found;
       found = os::SystemOs().FindNext(search, &entry, nullptr)) {
    if (entry.attributes & os::kAttrDirectory) continue;
    // An empty prefix would compare equal to the start of every name, so it is ruled out first;
    // otherwise no file would get a WAV.
    if (!no_wav_prefix.empty() && entry.name.compare(0, no_wav_prefix.size(), no_wav_prefix) == 0)
      continue;
    // Only the last two characters go: "a.XA" gives "a." and then "a.WAV".
    std::string wav = testfs::Join(folder, entry.name.substr(0, entry.name.size() - 2) + "WAV");
    // A real XA file gets its real WAV, which the clean-up checks; any other a stand-in.
    xa::StreamReport report;
    std::string err;
    if (!xa::DecodeFile(testfs::Join(folder, entry.name).c_str(), wav.c_str(), &report, &err))
      testfs::WriteBytes(wav, "RIFF decoded from " + entry.name);
  }
  if (search) os::SystemOs().FindClose(search);
}

}  // namespace

void Arm(const Behaviour& b) {
  testfs::SetEnv(kRecord, b.record_file.c_str());
  testfs::SetEnv(kExit, std::to_string(b.exit_code).c_str());
  testfs::SetEnv(kMakeWav, b.make_wav ? "1" : "0");
  testfs::SetEnv(kNoWavPrefix, b.no_wav_prefix.c_str());
}

// Emptying the record name is enough: FakeDecoderMainIfMarked looks at it first and returns,
// whatever the other three variables still hold.
void Disarm() { testfs::SetEnv(kRecord, ""); }

std::string Program() {
  char path[4096];
  std::string err;
  if (!os::SystemOs().ModulePath(path, sizeof path, &err)) return "";
  return path;
}

std::vector<Run> ReadRuns(const std::string& record_file) {
  std::vector<Run> runs;
  std::ifstream in(record_file, std::ios::binary);
  std::string line;
  Run run;
  while (std::getline(in, line)) {
    // Only the first '=' splits, so "arg=a=b" gives the key "arg" and the value "a=b". A line
    // without one, such as "end", is all key.
    size_t eq = line.find('=');
    std::string key = line.substr(0, eq),
                value = eq == std::string::npos ? "" : line.substr(eq + 1);
    if (key == "cmdline")
      run.command_line = value;
    else if (key == "arg")
      run.args.push_back(value);
    else if (key == "cwd")
      run.working_folder = value;
    else if (key == "flags")
      run.startup_flags = std::stoul(value);
    else if (key == "show")
      run.show_window = static_cast<unsigned>(std::stoul(value));
    else if (key == "end")
      runs.push_back(run), run = Run();
  }
  return runs;
}

void FakeDecoderMainIfMarked() {
  std::string record_file = detail::GetEnv(kRecord);
  if (record_file.empty()) return;
  Run run = detail::ThisRun();
  {
    // The inner block closes the file before detail::Exit, which runs no destructors here: a
    // record still in the stream's buffer would be lost.
    std::ofstream out(record_file, std::ios::binary | std::ios::app);
    out << "cmdline=" << run.command_line << "\n";
    for (const std::string& arg : run.args) out << "arg=" << arg << "\n";
    out << "cwd=" << run.working_folder << "\n"
        << "flags=" << run.startup_flags << "\n"
        << "show=" << run.show_window << "\n"
        << "end\n";
  }
  std::string pattern = detail::PatternGiven(run);
  // The record is written by now, so a test can see the wrong arguments as well as the exit code
  // 99.
  if (pattern.empty()) detail::Exit(99);
  if (detail::GetEnv(kMakeWav) == "1") MakeWavFiles(pattern, detail::GetEnv(kNoWavPrefix));
  detail::Exit(std::atoi(detail::GetEnv(kExit).c_str()));
}

std::string DecodedWav(const std::string& xa_bytes) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "in.XA", xa_bytes);
  xa::StreamReport report;
  std::string err;
  // A fixture that cannot be made stops the test binary with the reason.
  if (!xa::DecodeFile((dir / "in.XA").c_str(), (dir / "in.WAV").c_str(), &report, &err)) {
    std::fprintf(stderr, "DecodedWav: %s\n", err.c_str());
    std::abort();
  }
  return testfs::ReadBytes(dir / "in.WAV");
}

}  // namespace fakedecoder
