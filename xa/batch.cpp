#include "xa/batch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "common/file_names.h"
#include "common/path.h"
#include "common/shown_text.h"
#include "platform/dir_search.h"
#include "platform/os.h"
#include "xa/decode_file.h"
#include "xa/flush_queue.h"
#include "xa/watch.h"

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

// Threads that flush and rename the decoded files, at most, beside as many
// as there are decodes. They wait for the disk rather than use a processor,
// and the file system commits the flushes under way at one time together, so
// a few at once cost little more than one even on one processor.
constexpr size_t kFlushThreads = 4;

// What the sample buffers of all decodes at once may take: one decode gets
// rounds of the longest kind, many get shorter ones, so that the memory stays
// flat however many run.
constexpr size_t kSampleBufferBudget = 2u << 20;

constexpr size_t kMaxDecodeThreads = 4;

DecodeSettings SettingsFor(size_t decodes, size_t processors) {
  DecodeSettings s;
  // Two buffers of a round each per decode.
  s.round_sectors =
      std::min(kMaxRoundSectors,
               kSampleBufferBudget / (decodes * 2 * kMaxSamplesPerSector * sizeof(int16_t)));
  // A writing thread per decode, and more decoding ones, pay only while
  // processors are to spare; else the decodes themselves keep them busy and
  // each writes its own rounds. Four share a round well: beyond, the
  // hand-overs cost what another thread saves, and the writing is the limit
  // anyway.
  s.write_behind = 2 * decodes <= processors;
  s.decode_threads = static_cast<int>(
      std::min<size_t>(kMaxDecodeThreads, std::max<size_t>(processors / decodes, 2) - 1));
  return s;
}

// The size of the job's XA file, 0 when it cannot be looked at (it fails at
// its opening, if at all).
uint64_t XaBytes(const Job& job) {
  os::EntryStatus status;
  return os::CurrentOs().GetStatus(job.xa_path.c_str(), &status, nullptr) ? status.size : 0;
}

// Decoding threads for the jobs: at most `most`, and one per `decode_bytes`
// of their files. Sizes are looked up only as far as they can matter.
size_t DecodesFor(const std::vector<Job>& jobs, size_t most, uint64_t decode_bytes) {
  if (decode_bytes == 0 || most <= 1) return most;
  uint64_t total = 0;
  for (size_t i = 0; i < jobs.size() && total < most * decode_bytes; ++i) total += XaBytes(jobs[i]);
  return static_cast<size_t>(
      std::min<uint64_t>(most, std::max<uint64_t>(1, (total + decode_bytes - 1) / decode_bytes)));
}

// The run's settings for one file: a short one decodes and writes on its
// decoding thread alone.
DecodeSettings SettingsForFile(const Job& job, DecodeSettings s, uint64_t helped_bytes) {
  if (helped_bytes == 0 || (!s.write_behind && s.decode_threads <= 1)) return s;
  if (XaBytes(job) < helped_bytes) {
    s.write_behind = false;
    s.decode_threads = 1;
  }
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

void Console::Put(os::Stream stream, const std::string& line) {
  // A name's control bytes must not start a line of their own in the log.
  const std::string shown = ShownText(line) + "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  // A console or pipe gone takes the log with it; the WAV files are what counts.
  write_(stream, shown);
}

ExitStatus RunExitStatus(const RunCounts& counts, bool run_failed) {
  if (run_failed || counts.failed) return kExitFailed;
  return counts.lossy || counts.kept ? kExitIncomplete : kExitOk;
}

namespace {

// What the decoding threads of one run share: the files, the next one to
// take, and the counts.
struct SharedRun {
  const std::vector<Job>& jobs;
  const RunPlan& plan;
  const DecodeSettings& settings;
  Console& console;
  std::atomic<size_t> next{0};
  std::atomic<int> decoded{0}, failed{0}, lossy{0}, kept{0};
};

// One decoding thread's turns: it takes the next file until none is left,
// decodes it into `own` buffers and hands it to `flushes`, or flushes the
// last one itself.
void DecodeTurns(SharedRun& run, FlushQueue& flushes, StreamBuffers* own) {
  for (size_t i; (i = run.next++) < run.jobs.size();) {
    const Job& job = run.jobs[i];
    auto report = std::make_shared<StreamReport>();
    UnflushedWav wav;
    std::string err;
    DecodeSettings file = SettingsForFile(job, run.settings, run.plan.helped_bytes);
    file.buffers = own;
    if (!DecodeOne(job, file, &wav, report.get(), &err)) {
      ++run.failed;
      Report(job, *report, false, Placed::kRenamed, err, run.console);
      continue;
    }
    if (!report->losses.empty()) ++run.lossy;
    const Job* flushed = &job;
    FlushQueue::Done done = [&run, flushed, report](bool ok, Placed placed,
                                                    const std::string& why) {
      ++(!ok ? run.failed : placed == Placed::kKept ? run.kept : run.decoded);
      Report(*flushed, *report, ok, placed, why, run.console);
    };
    if (run.next.load() < run.jobs.size()) {
      flushes.Add(std::move(wav), std::move(done));
      continue;
    }
    // No file left to decode: this thread has nothing better to do than
    // flush its own, which a run of a few files then does without a
    // flushing thread.
    Placed placed = Placed::kRenamed;
    const bool ok = wav.FlushIntoPlace(&placed, &err);
    done(ok, placed, err);
  }
}

}  // namespace

RunCounts RunJobs(const std::vector<Job>& jobs, const RunPlan& plan, Console& console) {
  const size_t count = DecodesFor(
      jobs, std::min<size_t>(std::max(plan.decodes, 1), std::max<size_t>(jobs.size(), 1)),
      plan.decode_bytes);
  const size_t processors = std::max(plan.processors, 1u);
  // The core budget of every thread of the run, its own for the run.
  const unsigned budget_before = Processors();
  SetProcessors(static_cast<unsigned>(processors));
#ifdef __GLIBC__
  // A malloc arena per decoding thread, the flushing threads sharing them:
  // fewer, and the decodes wait for one another's locks; more, and each costs
  // a 64 MB mapping made and partly unmapped again, which flushes every
  // processor's address cache. Fixed by the first thread that needs one; set
  // before the run's threads start.
  mallopt(M_ARENA_MAX, static_cast<int>(count));  // NOLINT(concurrency-mt-unsafe)
#endif
  const DecodeSettings settings = SettingsFor(count, processors);
  SharedRun run{jobs, plan, settings, console};
  // Each decoding thread's buffers, kept for the run and freed once all are
  // done.
  std::vector<StreamBuffers> buffers(count);
  {
    // Room for a few files per decoding thread: enough that no decode waits
    // for a flush, few enough that the open files stay far below any limit.
    const size_t flushers = std::min(std::max(kFlushThreads, count), jobs.size());
    FlushQueue flushes(4 * count, static_cast<int>(flushers));
    std::vector<std::thread> pool;
    for (size_t t = 1; t < count; ++t)
      pool.push_back(
          StartThread([&run, &flushes, &buffers, t] { DecodeTurns(run, flushes, &buffers[t]); }));
    DecodeTurns(run, flushes, &buffers[0]);
    // Asleep while it waits for the others.
    AwakeThreads().fetch_sub(1, std::memory_order_relaxed);
    for (std::thread& t : pool) t.join();
    AwakeThreads().fetch_add(1, std::memory_order_relaxed);
  }
  SetProcessors(budget_before);
  return RunCounts{run.decoded, run.failed, run.lossy, run.kept};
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
  RunPlan plan;
  plan.processors = os::AvailableProcessors();
  plan.decodes = options.jobs ? options.jobs : static_cast<int>(plan.processors);
  return RunExitStatus(RunJobs(jobs, plan, console), failed);
}

}  // namespace xa
