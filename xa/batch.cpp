#include "xa/batch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "common/file_names.h"
#include "common/path.h"
#include "common/shown_text.h"
#include "platform/dir_search.h"
#include "platform/os.h"
#include "xa/decode_file.h"
#include "xa/flush_queue.h"

namespace xa {
namespace {

bool SamePath(const std::string& a, const std::string& b) {
  return os::AsciiUpper(a) == os::AsciiUpper(b);
}

// Where the folder part of a path ends (the index after its last separator;
// 0 for a bare name), by the rule for paths given on the command line.
size_t FolderPartLength(const std::string& path) {
  return GivenPathFolderPrefixLength(path.c_str(), os::kSeparator);
}

// Threads that flush and rename the decoded files, at least, and as many as
// there are decodes otherwise. The file system commits the flushes under way
// at one time together, so many at once cost little more than one.
constexpr size_t kFlushThreads = 4;

// What the sample buffers of all decodes at once may take: one decode gets
// rounds of the longest kind, many get shorter ones, so that the memory stays
// flat however many run.
constexpr size_t kSampleBufferBudget = 2u << 20;

constexpr size_t kMaxDecodeThreads = 4;

DecodeSettings SettingsFor(size_t decodes) {
  DecodeSettings s;
  // Two buffers of a round each per decode.
  s.round_sectors =
      std::min(kMaxRoundSectors,
               kSampleBufferBudget / (decodes * 2 * kMaxSamplesPerSector * sizeof(int16_t)));
  // A writing thread per decode, and more decoding ones, pay only while cores
  // are to spare; else the decodes themselves keep the cores busy and each
  // writes its own rounds. Four share a round well: beyond, the hand-overs
  // cost what another thread saves, and the writing is the limit anyway.
  const size_t cores = os::AvailableProcessors();
  s.write_behind = 2 * decodes <= cores;
  s.decode_threads = static_cast<int>(
      std::min<size_t>(kMaxDecodeThreads, std::max<size_t>(cores / decodes, 2) - 1));
  return s;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

// Warnings, losses and the file's line, once its WAV is in place, kept out
// or failed.
void Report(const Job& job, const StreamReport& report, bool ok, Placed placed,
            const std::string& err, Console& console) {
  for (const std::string& w : report.warnings) console.Err(job.xa_path + ": warning: " + w);
  for (const Loss& l : report.losses) console.Err(job.xa_path + ": lost: " + l.what);
  if (!ok) {
    console.Err(job.xa_path + ": error: " + err);
    return;
  }
  if (placed == Placed::kKept) {
    console.Err(job.xa_path + ": " + job.wav_path +
                " kept: it holds other bytes than this decode; -f replaces it");
    return;
  }
  const double seconds =
      static_cast<double>(report.samples) / report.format.channels / report.format.sample_rate;
  console.Out(job.xa_path + " -> " + job.wav_path + ": " + Describe(report.format) + ", " +
              Seconds(seconds) + (placed == Placed::kSame ? " (there already)" : ""));
}

// Decodes one job; false with the reason when it failed before its flush.
bool DecodeOne(const Job& job, const DecodeSettings& settings, UnflushedWav* wav,
               StreamReport* report, std::string* err) {
  // The same file through any link, or under another text of its path.
  if (SamePath(job.xa_path, job.wav_path) ||
      os::LeadToSameFile(job.xa_path.c_str(), job.wav_path.c_str())) {
    *err = "the WAV file would replace the input itself";
    return false;
  }
  return CheckOutputName(job.wav_path, err) && CheckOutputKind(job.wav_path, err) &&
         DecodeUnflushed(job.xa_path.c_str(), job.wav_path.c_str(), settings, job.existing, wav,
                         report, err);
}

}  // namespace

std::string WavPathFor(const std::string& xa_path) {
  const size_t folder = FolderPartLength(xa_path);
  std::string wav_name;
  if (WavCounterpartName(xa_path.substr(folder), &wav_name))
    return xa_path.substr(0, folder) + wav_name;
  // A file named otherwise, given on the command line: "WAV" becomes its extension.
  const size_t dot = xa_path.rfind('.');
  if (dot != std::string::npos && dot >= folder) return xa_path.substr(0, dot) + ".WAV";
  return xa_path + ".WAV";
}

bool ExpandPattern(const std::string& pattern, std::vector<Job>* jobs, std::string* err) {
  const std::string folder = pattern.substr(0, FolderPartLength(pattern));
  os::DirSearch search;
  constexpr uint32_t kFiles =
      os::kAttrReadOnly | os::kAttrHidden | os::kAttrSystem | os::kAttrArchive;
  err->clear();
  // By long names (DirSearch); a name without wildcards may be a short name.
  for (bool more = search.First(pattern.c_str(), kFiles, err); more; more = search.Next(err)) {
    const std::string path = folder + search.name();
    jobs->push_back(Job{path, WavPathFor(path)});
  }
  if (!err->empty()) return false;
  // The system's search reports a missing folder as no match.
  uint32_t attributes = 0;
  if (!folder.empty() && !os::CurrentOs().GetAttributes(folder.c_str(), &attributes, err))
    return false;
  if (!folder.empty() && !(attributes & os::kAttrDirectory)) {
    *err = "the folder " + folder + " is no folder";
    return false;
  }
  return true;
}

bool CheckOutputName(const std::string& wav_path, std::string* err) {
  const size_t name = wav_path.size() - FolderPartLength(wav_path);
  if (name > MaxOutputNameBytes()) {
    *err = "the name of " + wav_path + " is too long (" + std::to_string(name) +
           " bytes) for its temporary file; at most " + std::to_string(MaxOutputNameBytes()) +
           " bytes fit";
    return false;
  }
  if (wav_path.size() > MaxOutputPathBytes()) {
    *err = "the path of " + wav_path + " is too long (" + std::to_string(wav_path.size()) +
           " bytes) for its temporary file; at most " + std::to_string(MaxOutputPathBytes()) +
           " bytes fit";
    return false;
  }
  return true;
}

void Console::Put(std::FILE* f, const std::string& line) {
  // A name's control bytes must not start a line of their own in the log.
  const std::string shown = ShownText(line);
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(shown.data(), 1, shown.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

ExitStatus RunExitStatus(const RunCounts& counts, bool run_failed) {
  if (run_failed || counts.failed) return kExitFailed;
  return counts.lossy || counts.kept ? kExitIncomplete : kExitOk;
}

RunCounts RunJobs(const std::vector<Job>& jobs, int threads, Console& console) {
  std::atomic<size_t> next{0};
  std::atomic<int> decoded{0}, failed{0}, lossy{0}, kept{0};
  const size_t count = std::min<size_t>(std::max(threads, 1), std::max<size_t>(jobs.size(), 1));
  const DecodeSettings settings = SettingsFor(count);
  {
    // Room for a few files per decoding thread: enough that no decode waits
    // for a flush, few enough that the open files stay far below any limit.
    const size_t flushers = std::min(std::max(kFlushThreads, count), jobs.size());
    FlushQueue flushes(4 * count, static_cast<int>(flushers));
    auto work = [&] {
      for (size_t i; (i = next++) < jobs.size();) {
        const Job& job = jobs[i];
        auto report = std::make_shared<StreamReport>();
        UnflushedWav wav;
        std::string err;
        if (!DecodeOne(job, settings, &wav, report.get(), &err)) {
          ++failed;
          Report(job, *report, false, Placed::kRenamed, err, console);
          continue;
        }
        if (!report->losses.empty()) ++lossy;
        const Job* flushed = &job;
        flushes.Add(std::move(wav),
                    [&, flushed, report](bool ok, Placed placed, const std::string& why) {
                      ++(!ok ? failed : placed == Placed::kKept ? kept : decoded);
                      Report(*flushed, *report, ok, placed, why, console);
                    });
      }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < count; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
  }
  return RunCounts{decoded, failed, lossy, kept};
}

ExitStatus RunDecoder(const Options& options, Console& console) {
  std::vector<Job> jobs;
  std::string err;
  bool failed = false;
  const Existing beside = options.force ? Existing::kReplace : Existing::kKeep;
  if (!options.pattern.empty()) {
    if (!ExpandPattern(options.pattern, &jobs, &err)) {
      console.Err("xa: " + options.pattern + ": error: " + err);
      failed = true;
    } else if (jobs.empty()) {
      // No failure: a folder without XA files has nothing to decode.
      console.Err("xa: " + options.pattern + ": no file matches");
    }
    for (Job& job : jobs) job.existing = beside;
  }
  for (const std::string& file : options.files) {
    if (options.output.empty())
      jobs.push_back(Job{file, WavPathFor(file), beside});
    else
      jobs.push_back(Job{file, options.output, Existing::kReplace});
  }
  int threads = options.jobs;
  if (threads == 0) threads = static_cast<int>(os::AvailableProcessors());
  return RunExitStatus(RunJobs(jobs, threads, console), failed);
}

}  // namespace xa
