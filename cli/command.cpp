#include "cli/command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/walk.h"
#include "common/shown_text.h"
#include "decode/decoder_path.h"
#include "decode/xa_decoder.h"
#include "platform/os.h"

#ifndef KSQ_VERSION
#define KSQ_VERSION "unknown"
#endif

namespace {

struct Options {
  bool delete_xa = false;
  bool dry_run = false;
  bool undo = false;
  int jobs = 0;  // 0: as many as DefaultJobs()
  std::string decoder;
  std::vector<std::string> folders;
};

}  // namespace

int DefaultJobs() {
#ifdef _WIN32
  // Under Wine a killed run with several folders in flight was seen to let a
  // run of the Linux build into a folder before its clean-up's deletions were
  // done (tests/faults/between_builds_test.cpp): one folder after another
  // unless -j says otherwise.
  return 1;
#else
  // A folder waits on its flushes and on its decoder's start and end about as
  // long as it computes: two per processor keep them busy, and on a machine
  // of few processors the flushes of 8 overlap still (bench/job_bench).
  const unsigned processors = os::AvailableProcessors();
  return static_cast<int>(std::min<unsigned>(std::max(2 * processors, 8u), kMaxJobs));
#endif
}

int RunCommand(int argc, const char* const* argv, const ConsoleLog::Writer& write,
               bool show_progress) {
  Options o;
  const std::string decoder_name = DecoderFileName();
  CLI::App app(
      "Converts collection folders of song files that name XA sound files: each song file\n"
      "is rewritten to name WAV files (its former content kept as NAME.KS_), and the\n"
      "decoder turns each converted song folder's XA files into those WAV files.\n"
      "The log lists each collection folder and, indented, its converted song files.\n"
      "With --undo, each song file that is still exactly what the conversion made of its\n"
      "backup copy gets that backup copy back, and the WAV files that the decoder made\n"
      "from XA files still beside them go, unless a song file names them.\n"
      "Up to N song folders are worked on at once (-j N), each in its own order; the log\n"
      "is that of one folder after another whatever N is.\n"
      "Exit status: 0 all went well, 1 something failed or was skipped, 2 nothing was\n"
      "done (bad arguments, or no decoder).",
      "ksqconv");
  CLI::Option* delete_xa =
      app.add_flag("--delete-xa", o.delete_xa,
                   "Afterwards delete each song folder's XA files whose WAV files are there");
  CLI::Option* decoder_option =
      app.add_option("--decoder", o.decoder,
                     "The XA decoder to run (default: " + decoder_name + " beside ksqconv)");
  app.add_flag("--undo", o.undo,
               "Put converted song files back from their backup copies (NAME.KS_) and remove "
               "the WAV files the decoder made")
      ->excludes(delete_xa)
      ->excludes(decoder_option);
  app.add_flag("--dry-run", o.dry_run,
               "Only list the song files that would be converted (or restored); change nothing");
  app.add_option("-j,--jobs", o.jobs,
                 "Song folders worked on at once (default: " + std::to_string(DefaultJobs()) +
                     ", after the processors ksqconv may use); 1 takes them one after another")
      ->check(CLI::Range(1, kMaxJobs));
  app.add_option("FOLDER", o.folders, "Collection folders: folders that hold song folders")
      ->required();
  app.set_version_flag("--version", std::string("ksqconv ") + KSQ_VERSION);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    int status = app.exit(e, out, err);
    write(os::Stream::kOut, out.str());
    // CLI11's lines, in the form of ours.
    std::istringstream lines(err.str());
    for (std::string line; std::getline(lines, line);)
      write(os::Stream::kErr, "ksqconv: " + ShownText(line) + "\n");
    return status == 0 ? kExitOk : kExitUsage;
  }
  ConsoleLog events(o.delete_xa, show_progress, write);
  events.set_undo(o.undo);

  // The undo runs no decoder.
  if (!o.dry_run && !o.undo) {
    std::string decoder = o.decoder, err;
    if (decoder.empty() && !DecoderBesideProgram(&decoder, &err)) {
      events.Error("cannot find this program's folder: " + err);
      return kExitUsage;
    }
    std::string full;
    if (os::CurrentOs().FullPath(decoder.c_str(), &full, &err)) {
      decoder = full;
    } else if (IsRelativePath(decoder.c_str(), os::kSeparator)) {
      // Started in a song folder, it would be looked for there.
      events.Error("cannot find the full path of the decoder " + decoder + ": " + err);
      return kExitUsage;
    }
    err.clear();
    if (!IsDecoderFile(decoder, &err)) {
      if (!err.empty()) {
        events.Error("cannot look at the decoder " + decoder + ": " + err);
        return kExitUsage;
      }
      events.Error("the decoder is missing: there is no " + decoder);
      events.Error(o.decoder.empty() ? "put " + decoder_name +
                                           " into the same folder as ksqconv, or name it "
                                           "with --decoder PATH"
                                     : "name the decoder program with --decoder PATH");
      return kExitUsage;
    }
    XaDecoderPath = decoder;
  }

  // A drop hands over full paths; the decoder, which runs in the song folder,
  // needs them too. Where the working folder has no full path the system
  // gives (deeper than it returns), a relative FOLDER stays relative: every
  // path is then taken from our working folder, the decoder's too (RunXaDecoder).
  std::vector<DroppedItem> items;
  for (const std::string& folder : o.folders) {
    std::string full, err;
    items.push_back({true, os::CurrentOs().FullPath(folder.c_str(), &full, &err) ? full : folder});
  }
  WalkOptions options;
  options.dry_run = o.dry_run;
  options.undo = o.undo;
  options.jobs = o.jobs > 0 ? o.jobs : DefaultJobs();
  WalkResult result = WalkDrop(items, options, events);
  events.Summary(result, o.dry_run);
  // An XA file kept after the clean-up was asked for is a job left undone.
  return result.ok() && result.xa_files_kept == 0 ? kExitOk : kExitFailed;
}

CommandOutput RunCommandCaptured(const std::vector<std::string>& args) {
  CommandOutput o;
  std::vector<const char*> argv = {"ksqconv"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  o.status = RunCommand(
      static_cast<int>(argv.size()), argv.data(),
      [&](os::Stream s, const std::string& text) {
        (s == os::Stream::kOut ? o.out : o.err) += text;
      },
      false);
  return o;
}
