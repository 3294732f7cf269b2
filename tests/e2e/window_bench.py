#!/usr/bin/env python3
"""The window's run against ksqconv.exe's on the same collection, under Wine.

Two identical collections of song folders (500 by default) are made; ksqconv.exe
(with -j 1 where it has -j) converts one, the window (given the other as its
command-line argument, so that no drag and drop is timed) the other. Printed:
each run's time, their ratio, and the time per song folder in the first and in
the last tenth of each run, from the times the song folders' WAV files were
written (the cost of a song folder as the tree grows); then each run's undo of
its collection (the window's from the menu), which starts no decoder, so that
the walk's and the tree's own cost shows apart from the decoder's start-up
(timed from the first song folder it changed to the last, by the folders'
times of change, without the start of the program or the closing of the
question, which takes Wine seconds without a window manager);
last what one decoder run costs with the console shared (as ksqconv.exe's
decoders share its console) and with a console of its own (as the window's
decoders, started from a program without a console, get one each), and the
window's time less that difference for each song folder. Figures only, no
limits.

Needs what window_e2e.py needs (Xvfb, Wine); run it from the build:
  python3 tests/e2e/window_bench.py --build build/win32 [--folders 500]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_e2e as e2e  # noqa: E402


def collection(root, count):
    songs = [e2e.Song(root, "曲%04d" % i, "譜面.KSQ", "音.XA") for i in range(count)]
    return root, songs


def per_folder(songs, started):
    """Seconds per song folder in the first and the last tenth of a run, from the
    times its WAV files were written, in the order the run wrote them."""
    done = sorted(os.stat(song.wav).st_mtime for song in songs)
    tenth = max(1, len(done) // 10)
    first = (done[tenth - 1] - started) / tenth
    last = (done[-1] - done[-1 - tenth]) / tenth
    return first, last


def undo_span(songs):
    """Seconds from the first song folder an undo changed to the last, and per
    song folder in the first and the last tenth."""
    done = sorted(os.stat(song.folder).st_mtime for song in songs)
    tenth = max(1, len(done) // 10)
    return (done[-1] - done[0], (done[tenth] - done[0]) / tenth,
            (done[-1] - done[-1 - tenth]) / tenth)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True, help="the win32 build folder")
    p.add_argument("--folders", type=int, default=500)
    p.add_argument("--work", help="scratch folder (default: a new one, removed at the end)")
    args = p.parse_args()
    build = os.path.abspath(args.build)
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    work = args.work or tempfile.mkdtemp(prefix="ksq-window-bench-")
    os.makedirs(work, exist_ok=True)
    tool = os.path.join(work, "tool")
    os.makedirs(tool, exist_ok=True)
    for name in ("KSQ2WAV.EXE", "XA.EXE", "ksqconv.exe"):
        shutil.copy(os.path.join(build, "bin", name), tool)

    class Args:
        pass
    a = Args()
    a.run_wine = os.path.join(source, "tests", "wine", "run-wine")
    a.prefix = os.path.join(build, "tests", "e2e-wine")
    a.probe = os.path.join(build, "tests", "window_probe.exe")
    a.drag = os.path.join(build, "tests", "xdnd_drop")
    start_bench = os.path.join(build, "tests", "decoder_start_bench.exe")
    with open(os.path.join(build, "app", "window", "window_version.h"), encoding="utf-8") as f:
        a.title = re.search(r'KSQ_TITLE_TEXT "(.*)"', f.read()).group(1)
    a.locale = "ja_JP.UTF-8"
    a.work = work
    a.artifacts = os.path.join(work, "artifacts")
    os.makedirs(a.artifacts, exist_ok=True)

    xvfb, display = e2e.start_display()
    s = e2e.Session(a, display)
    try:
        e2e.prepare_prefix(s)
        cli_root, cli_songs = collection(os.path.join(work, "ksqconv"), args.folders)
        win_root, win_songs = collection(os.path.join(work, "window"), args.folders)
        cli = os.path.join(tool, "ksqconv.exe")
        helptext = s.wine(cli, "--help", check=False)
        jobs = ["-j", "1"] if "-j" in helptext else []

        started = time.time()
        s.wine(cli, *jobs, e2e.win_path(cli_root), timeout=7200, check=False, capture=False)
        cli_time = time.time() - started
        cli_first, cli_last = per_folder(cli_songs, started)

        started = time.time()
        proc = s.start(os.path.join(tool, "KSQ2WAV.EXE"), e2e.win_path(win_root))
        try:
            s.probe("wait-form", "120", timeout=150)
            s.probe("sync", "7200", timeout=7300)
            win_time = time.time() - started
            nodes = len(s.tree())
            win_first, win_last = per_folder(win_songs, started)
            for songs in (cli_songs, win_songs):
                for song in songs:
                    song.check_converted(xa_deleted=False)
            print("song folders:              %d (ksqconv.exe %s)" %
                  (args.folders, " ".join(jobs) or "without -j: one after another"))
            print("ksqconv.exe:               %8.1f s" % cli_time)
            print("window (start to summary): %8.1f s   (%d nodes at the end)" % (win_time, nodes))
            print("window / ksqconv.exe:      %8.2f" % (win_time / cli_time))
            print("per song folder, first tenth:  ksqconv.exe %6.3f s   window %6.3f s" %
                  (cli_first, win_first))
            print("per song folder, last tenth:   ksqconv.exe %6.3f s   window %6.3f s" %
                  (cli_last, win_last), flush=True)
            # The undo runs no decoder: the walk's and the tree's own cost.
            started = time.time()
            s.wine(cli, "--undo", e2e.win_path(cli_root), timeout=7200, check=False,
                   capture=False)
            cli_undo = time.time() - started
            cli_span = undo_span(cli_songs)
            s.menu(e2e.win_path(win_root), "u")
            s.answer(s.title, e2e.UNDO_QUESTION % e2e.win_path(win_root), "はい")
            started = time.time()
            s.probe("sync", "7200", timeout=7300)
            win_undo = time.time() - started
            win_span = undo_span(win_songs)
            undo_summary = [l for l in s.tree() if e2e.SUMMARY.match(l)][-1]
            for songs in (cli_songs, win_songs):
                for song in songs:
                    song.check_untouched()
            s.click_rect(s.values("layout")["form.closebox"])
            proc.wait(timeout=60)
            # Wine makes a console a window: its cost for each decoder run.
            one = e2e.Song(os.path.join(work, "start"), "曲", "譜面.KSQ", "音.XA")
            consoles = [l for l in s.wine(start_bench, e2e.win_path(os.path.join(tool, "XA.EXE")),
                                          e2e.win_path(one.folder), "6", timeout=600).splitlines()
                        if re.match(r"(decoder run|a console)", l)]
            console_cost = float(re.search(r"([\d.]+) s", consoles[-1]).group(1))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    finally:
        subprocess.run(["wineserver", "-k"], env=s.env, timeout=60)
        xvfb.terminate()
        xvfb.wait()
    print("undo, no decoder runs:     ksqconv.exe %6.1f s   window %6.1f s   (from its start "
          "and from the answer)" % (cli_undo, win_undo))
    print("undo, first to last folder: ksqconv.exe %5.1f s   window %6.1f s   (%.2f)" %
          (cli_span[0], win_span[0], win_span[0] / cli_span[0]))
    print("undo per song folder, first tenth: ksqconv.exe %6.4f s   window %6.4f s" %
          (cli_span[1], win_span[1]))
    print("undo per song folder, last tenth:  ksqconv.exe %6.4f s   window %6.4f s" %
          (cli_span[2], win_span[2]))
    print("the window's undo summary: " + undo_summary)
    for line in consoles:
        print(line)
    less = win_time - args.folders * console_cost
    print("window less %d consoles of its own: %6.1f s   (%.2f of ksqconv.exe)" %
          (args.folders, less, less / cli_time))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
