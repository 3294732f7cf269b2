#!/usr/bin/env python3
"""End-to-end test of the window under Wine and Xvfb.

Starts the real program on a display of its own, drops folders on its window
through a real XDND drag and drop (xdnd_drop), reads the tree and the dialogs
back from another process (window_probe.exe) and checks the song folders on
disk. Screenshots go to the artifacts folder. Exit code 77 means skipped.
"""
import argparse
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
NOT_A_FOLDER = "ドロップされたものがフォルダではないであります！"
NO_DECODER = "XA.EXEをこのツールと同じフォルダに置いてください"
LABEL = "このウィンドウに曲データフォルダの入ったフォルダをドラッグ&&ドロップしてくだちい"
CHECK_BOX = "元のXAファイルを削除する"
REFUSAL_CAPTION = "KSQ(withXA)toKSQ(withWAV)"
REFUSAL = ("このプログラムには Windows 11 以降か、日本語のシステム ロケールが必要です"
           "（このシステムのコード ページは %d です）。\n\n"
           "This program needs Windows 11 or later, or a Japanese system locale "
           "(this system gives it code page %d).")
# The ANSI code page Wine gives a program without the manifest setting.
SYSTEM_CODE_PAGE = {"en_US.UTF-8": 1252, "zh_CN.UTF-8": 936}
SECTORS = 3  # per XA file
STOP_QUESTION = "処理を中止しますか？"
BUSY_DROP = "処理中です。終わってからもう一度ドロップしてください"
UNDO_QUESTION = ("このフォルダの変換を元に戻しますか？\n\n%s\n\n"
                 "曲データをバックアップから戻し、このツールが作ったWAVファイルを削除します。")
# The summary node: how the run ended and its time, then what it did.
SUMMARY = re.compile(r"^(完了|中止しました) \(\d+:\d\d(?::\d\d)?\): ")


class Failure(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


def log(text):
    print(text, flush=True)


def win_path(path):
    """The path as a Windows program under Wine sees it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def xa_file(sectors):
    """Raw 2352-byte Mode 2 Form 2 sectors of silent 4-bit mono audio."""
    out = bytearray()
    for i in range(sectors):
        lba = 150 + i
        minute, second, frame = lba // 4500, lba // 75 % 60, lba % 75
        bcd = lambda v: (v // 10) << 4 | v % 10
        submode = 0xE5 if i == sectors - 1 else 0x64
        sub = bytes([1, 0, submode, 0x00])
        sector = (b"\x00" + b"\xff" * 10 + b"\x00" +
                  bytes([bcd(minute), bcd(second), bcd(frame), 2]) + sub + sub +
                  bytes(2304) + bytes(20) + bytes(4))
        assert len(sector) == 2352
        out += sector
    return bytes(out)


def wav_size(sectors):
    return 44 + 8064 * sectors


class Song:
    """One song folder with a song file naming one XA file."""

    def __init__(self, collection, folder, song_file, xa_name, eol="\r\n"):
        self.folder = os.path.join(collection, folder)
        self.song = os.path.join(self.folder, song_file)
        self.xa = os.path.join(self.folder, xa_name)
        self.wav = self.xa[:-2] + "WAV"
        self.backup = self.song[:-1] + "_"
        os.makedirs(self.folder, exist_ok=True)
        text = ("#TITLE e2e" + eol + "#WAV01 " + xa_name + eol + "#00111:01" + eol)
        self.original = text.encode("cp932")
        with open(self.song, "wb") as f:
            f.write(self.original)
        with open(self.xa, "wb") as f:
            f.write(xa_file(SECTORS))

    def check_converted(self, xa_deleted):
        expect(os.path.exists(self.backup), "no backup copy " + self.backup)
        with open(self.backup, "rb") as f:
            expect(f.read() == self.original, "the backup copy differs: " + self.backup)
        with open(self.song, "rb") as f:
            new = f.read().decode("cp932")
        wav_name = os.path.basename(self.wav)
        expect("#WAV01 " + wav_name + "\r\n" in new,
               "the song file does not name %s: %r" % (wav_name, new))
        expect(os.path.isfile(self.wav), "no WAV file " + self.wav)
        expect(os.path.getsize(self.wav) == wav_size(SECTORS),
               "WAV size %d, want %d" % (os.path.getsize(self.wav), wav_size(SECTORS)))
        expect(os.path.exists(self.xa) != xa_deleted,
               ("XA file left: " if xa_deleted else "XA file deleted: ") + self.xa)

    def block_backup(self):
        """An older file under the backup copy's name makes the conversion fail."""
        self.blocker = b"an older backup copy\r\n"
        with open(self.backup, "wb") as f:
            f.write(self.blocker)

    def check_failed(self):
        with open(self.song, "rb") as f:
            expect(f.read() == self.original, "song file changed: " + self.song)
        with open(self.backup, "rb") as f:
            expect(f.read() == self.blocker, "older backup copy changed: " + self.backup)
        expect(os.path.exists(self.xa), "XA file of an unconverted song deleted: " + self.xa)

    def check_untouched(self):
        with open(self.song, "rb") as f:
            expect(f.read() == self.original, "song file changed: " + self.song)
        expect(not os.path.exists(self.backup), "backup copy made: " + self.backup)
        expect(not os.path.exists(self.wav), "WAV made: " + self.wav)
        expect(os.path.exists(self.xa), "XA file gone: " + self.xa)


class Session:
    def __init__(self, args, display):
        self.args = args
        self.env = dict(os.environ)
        self.env.update({"DISPLAY": display, "KSQ_WINEPREFIX": args.prefix,
                         "WINEPREFIX": args.prefix, "KSQ_WINE_LANG": args.locale})
        self.title = args.title

    def wine(self, *argv, timeout=60, check=True, capture=True):
        # Helpers a call starts (server, services) inherit its output: such calls
        # go to /dev/null, or a pipe would stay open long after the program ended.
        pipe = subprocess.PIPE if capture else subprocess.DEVNULL
        r = subprocess.run([self.args.run_wine, *argv], env=self.env, stdout=pipe, stderr=pipe,
                           timeout=timeout)
        out = r.stdout.decode("utf-8", "replace") if capture else ""
        if check and r.returncode != 0:
            err = r.stderr.decode("utf-8", "replace") if capture else ""
            raise Failure("%s failed (%d): %s %s" % (" ".join(argv), r.returncode, out, err))
        return out

    def probe(self, *argv, timeout=60):
        return self.wine(self.args.probe, *argv, timeout=timeout)

    def values(self, *argv):
        out = {}
        for line in self.probe(*argv).splitlines():
            key, _, value = line.partition("=")
            out.setdefault(key, value)
            out.setdefault(key + "[]", []).append(value)
        return out

    def tree(self):
        return self.probe("tree").splitlines()

    def start(self, exe, *argv):
        return subprocess.Popen([self.args.run_wine, exe, *argv], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def drop(self, *paths, expect_ok=True):
        r = subprocess.run([self.args.drag, "--timeout", "60", self.title, *paths],
                           env=self.env, capture_output=True, timeout=90)
        if expect_ok and r.returncode != 0:
            raise Failure("drag and drop failed (%d): %s" % (r.returncode, r.stderr.decode()))

    def sync(self):
        self.probe("sync", "300", timeout=330)

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       env=self.env, check=True, timeout=30)

    def click_rect(self, rect, at_left=False, button=1):
        left, top, width, height = (int(v) for v in rect.split(","))
        subprocess.run(["xdotool", "mousemove", "--sync", str(left + (8 if at_left else width // 2)),
                        str(top + height // 2), "click", str(button)],
                       env=self.env, check=True, timeout=30)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "100", *keys], env=self.env, check=True,
                       timeout=30)

    def node(self, prefix):
        """The first node whose text begins with `prefix`, scrolled into view as
        a user would: its screen rectangle."""
        v = self.values("node", prefix)
        expect(v.get("node.visible") == "1", "node %r is out of view: %r" % (prefix, v))
        return v["node.screen"]

    def menu(self, node_prefix, access_key):
        """The tree's menu on a node, and one of its items by its access key."""
        self.click_rect(self.node(node_prefix), button=3)
        self.key(access_key)

    def answer(self, caption, text, button_prefix):
        """A question box: its text checked, one of its buttons clicked."""
        out = self.probe("dialog", caption, "30")  # the text may span lines
        expect("\ntext=" + text + "\n" in out, "question %r, want %r" % (out, text))
        v = self.values("dialog", caption, "5")
        buttons = v.get("button[]") or []
        screens = v.get("button.screen[]") or []
        chosen = [screens[i] for i, b in enumerate(buttons) if b.startswith(button_prefix)]
        expect(chosen, "no button %r in %r" % (button_prefix, buttons))
        self.click_rect(chosen[0])

    def clipboard(self):
        return self.probe("clipboard")

    def screenshot(self, name, settle=True):
        if settle:
            self.probe("settle", "20", timeout=60)
        path = os.path.join(self.args.artifacts, name)
        subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", "root", path],
                       env=self.env, check=True, timeout=60)
        log("screenshot: " + path)


def rect(text):
    return tuple(int(v) for v in text.split(","))


def roots(tree):
    """The collection folder nodes: the top-level ones but the summaries."""
    return [line for line in tree if not line.startswith(" ") and not SUMMARY.match(line)]


def summaries(tree):
    """Each summary node without its time ("完了: ..."), then its children."""
    out, current = [], None
    for line in tree:
        if not line.startswith(" "):
            m = SUMMARY.match(line)
            current = [m.group(1) + ": " + line[m.end():]] if m else None
            if current is not None:
                out.append(current)
        elif current is not None:
            current.append(line)
    return out


def last_summary(tree):
    """The summary of the last run, which ends the tree."""
    tops = [line for line in tree if not line.startswith(" ")]
    expect(tops and SUMMARY.match(tops[-1]), "the tree does not end in a summary: %r" % tree)
    return summaries(tree)[-1]


def subtree(tree, top):
    """The node `top` (a line of the tree) and the lines below it."""
    at = tree.index(top)
    depth = len(top) - len(top.lstrip(" "))
    out = [top]
    for line in tree[at + 1:]:
        if len(line) - len(line.lstrip(" ")) <= depth:
            break
        out.append(line)
    return out


def check_layout(s):
    v = s.values("layout")
    expect(v["form.caption"] == s.title, "caption %r" % v["form.caption"])
    expect(rect(v["form.client"])[2:] == (467, 288), "client area " + v["form.client"])
    expect(rect(v["form.window"])[:2] == (77, 60), "window position " + v["form.window"])
    style = int(v["form.style"], 16)
    expect(style & 0x00040000 == 0, "the frame can be resized")       # WS_THICKFRAME
    expect(style & 0x00010000 == 0, "the window has a maximise box")  # WS_MAXIMIZEBOX
    expect(style & 0x00020000 and style & 0x00080000, "no minimise box or system menu")
    children = {v["child%d.class" % i]: i for i in range(3)}
    expect(set(children) == {"Static", "SysTreeView32", "Button"}, "children %r" % children)
    label, tree, box = (children[c] for c in ("Static", "SysTreeView32", "Button"))
    expect(v["child%d.text" % label] == LABEL, "label text")
    expect(rect(v["child%d.rect" % label])[:2] == (16, 8), "label place")
    expect(rect(v["child%d.rect" % tree]) == (8, 24, 449, 233), "tree place")
    expect(v["child%d.indent" % tree] == "19", "tree indent")
    expect(int(v["child%d.style" % tree], 16) & 0x7 == 0x7, "tree lines and buttons")
    expect(v["child%d.bkcolor" % tree] == "-1", "tree background is not the system's")
    expect(rect(v["child%d.rect" % box]) == (24, 264, 169, 17), "check box place")
    expect(v["child%d.text" % box] == CHECK_BOX, "check box text")
    expect(v["child%d.checked" % box] == "0", "the check box is ticked at start")
    expect(tree < box, "tab order: the tree must come before the check box")
    return v["child%d.screen" % box]


def check_dialog(s, caption, text, icons, button_out):
    v = s.values("dialog", caption, "30")
    expect(v.get("text") == text, "dialog text %r" % v.get("text"))
    # The button is the system's own, worded in the user's language (Wine's
    # Chinese one at times says 确定).
    buttons = v.get("button[]") or []
    expect(len(buttons) == 1 and (buttons == ["OK"] or s.args.locale != "ja_JP.UTF-8"),
           "dialog buttons %r" % buttons)
    expect(v.get("icons") == str(icons), "dialog icons %r" % v.get("icons"))
    button_out.append(v["button.screen"])
    return v


def main_window_cases(s, drops, artifacts):
    a1 = Song(os.path.join(drops, "ColA"), "s1", "a.KSQ", "bgm.XA")
    a2 = Song(os.path.join(drops, "ColA"), "s2", "b.ksq", "se.xa", eol="\n")
    b1 = Song(os.path.join(drops, "曲集B"), "曲1", "譜面.KSQ", "音.XA")
    c1 = Song(os.path.join(drops, "ColC"), "s1", "c.KSQ", "c.XA")
    d1 = Song(os.path.join(drops, "ColD"), "s1", "d.KSQ", "d.XA")
    e1 = Song(os.path.join(drops, "ColE"), "s1", "e.KSQ", "e.XA")
    e2 = Song(os.path.join(drops, "ColE"), "s2", "f.KSQ", "f.XA")
    e2.block_backup()
    loose = os.path.join(drops, "loose.txt")
    with open(loose, "w") as f:
        f.write("not a folder\n")

    proc = s.start(s.args.window)
    try:
        s.probe("wait-form", "60", timeout=90)
        box_screen = check_layout(s)
        log("ok: layout")

        # Two collection folders: two root nodes in drop order.
        s.drop(os.path.join(drops, "ColA"), os.path.join(drops, "曲集B"))
        s.sync()
        tree = s.tree()
        col_a, col_b = win_path(os.path.join(drops, "ColA")), win_path(os.path.join(drops, "曲集B"))
        expect(roots(tree) == [col_a, col_b], "roots %r" % roots(tree))
        # The run's summary ends the tree, in view.
        want = ["完了: 曲データ3個を変換し、3フォルダをデコードしました"]
        expect(last_summary(tree) == want, "summary %r, want %r" % (last_summary(tree), want))
        s.node("完了")
        songs = sorted(line.strip() for line in tree if line.startswith("  ") and
                       not line.startswith("    "))
        expect([x for x in songs if x.startswith("Z:")] ==
               sorted([win_path(a1.song), win_path(a2.song), win_path(b1.song)]),
               "song file nodes %r" % tree)
        expect(tree.index("  " + win_path(b1.song)) > tree.index(col_b), "B's song under B")
        for song in (a1, a2, b1):
            song.check_converted(xa_deleted=False)
        s.screenshot("window-after-drop.png")
        log("ok: two collection folders in drop order")

        # A file in the middle: the dialog, and the folder behind it untouched.
        s.drop(os.path.join(drops, "ColC"), loose, os.path.join(drops, "ColD"))
        button = []
        check_dialog(s, s.title, NOT_A_FOLDER, 0, button)
        v = s.values("dialog", s.title, "5")
        left, top, width, height = rect(v["dialog.rect"])
        sw, sh = (int(n) for n in v["screen"].split(","))
        expect(abs(left + width / 2 - sw / 2) <= 2 and abs(top + height / 2 - sh / 2) <= 2,
               "the dialog is not centred on the screen: %r" % v["dialog.rect"])
        s.screenshot("not-a-folder-dialog.png")
        s.click_rect(button[0])
        s.sync()
        tree = s.tree()
        col_c = win_path(os.path.join(drops, "ColC"))
        expect(roots(tree) == [col_a, col_b, col_c], "roots after the second drop %r" % tree)
        expect("  " + win_path(c1.song) in tree, "no node for " + c1.song)
        c1.check_converted(xa_deleted=False)
        d1.check_untouched()
        # The summary names the file and what was passed over behind it.
        want = ["完了: 曲データ1個を変換し、1フォルダをデコードしました",
                "  フォルダではありません: " + win_path(loose),
                "  飛ばしました: " + win_path(os.path.join(drops, "ColD"))]
        expect(last_summary(tree) == want, "summary %r, want %r" % (last_summary(tree), want))
        log("ok: a file in the middle of the drop, and what was passed over named")

        # The check box ticked by a click: the XA files go after decoding, except
        # where a song file could not be converted; that failure shows in the tree.
        s.click_rect(box_screen, at_left=True)
        v = s.values("layout")
        box = [i for i in range(3) if v["child%d.class" % i] == "Button"][0]
        expect(v["child%d.checked" % box] == "1", "the click did not tick the check box")
        s.drop(os.path.join(drops, "ColE"))
        s.sync()
        tree = s.tree()
        expect("  " + win_path(e1.song) in tree, "no node for " + e1.song)
        e1.check_converted(xa_deleted=True)
        e2.check_failed()
        failed = tree.index("  " + win_path(e2.song))
        # Both in Japanese, with the paths and names they concern.
        want = "    変換できませんでした: バックアップ先のファイルがすでにあります: " + win_path(e2.backup)
        expect(failed + 1 < len(tree) and tree[failed + 1] == want,
               "no failure %r under %s: %r" % (want, e2.song, tree))
        notes = [line for line in tree[failed + 2:] if line.startswith("  ") and
                 not line.startswith("   ") and "f.XA" in line]
        kept = "  XAファイルを残しました (1個): %s: f.XA (変換できなかった曲データがあります)" % (
            win_path(os.path.dirname(e2.song)))
        expect(notes == [kept], "no note %r on the kept XA file: %r" % (kept, tree))
        want = ["完了: 曲データ1個を変換し、1フォルダをデコードし、XAファイル1個を削除し、"
                "XAファイル1個を残しました。うまくいかなかったもの: 変換できなかった曲データ1個"
                "（理由はツリーにあります）"]
        expect(last_summary(tree) == want, "summary %r, want %r" % (last_summary(tree), want))
        log("ok: check box ticked by a click; a failed conversion and its kept XA file shown")

        # Dropped again with the box ticked: the XA files decoded before go, and
        # the summary counts them; once more, nothing is left to do, and it says so.
        s.drop(os.path.join(drops, "ColA"))
        s.sync()
        want = ["完了: XAファイル2個を削除しました"]
        expect(last_summary(s.tree()) == want, "summary %r, want %r" % (last_summary(s.tree()), want))
        s.drop(os.path.join(drops, "ColA"))
        s.sync()
        tree = s.tree()
        want = ["完了: 変換するものはありませんでした"]
        expect(last_summary(tree) == want, "summary %r, want %r" % (last_summary(tree), want))
        log("ok: a drop with nothing to convert says so")
        s.screenshot("window-final.png")
        log_cases(s, drops, tree)
        undo_case(s, [b1], tree)

        # The close box, clicked: Wine drops Alt+F4 while the tree view has the focus.
        close_window(s, proc)
        log("ok: closed, exit code 0")
    finally:
        end_program(proc)


def log_cases(s, drops, tree):
    """The log kept: Ctrl+C on a node, コピー and ログを保存… from the tree's menu."""
    col_e = win_path(os.path.join(drops, "ColE"))
    s.click_rect(s.node(col_e))
    s.key("ctrl+c")
    got = s.clipboard()
    want = "".join(line + "\r\n" for line in subtree(tree, col_e))
    expect(got == want, "Ctrl+C copied %r, want %r" % (got, want))
    log("ok: Ctrl+C copies the selected node and its children")

    summary = [line for line in tree if SUMMARY.match(line)][-1]
    s.menu(summary, "c")
    got = s.clipboard()
    expect(got == summary + "\r\n", "コピー gave %r, want %r" % (got, summary))
    log("ok: コピー from the menu")

    saved = os.path.join(s.args.work, "保存したログ.txt")
    s.menu(col_e, "s")
    s.probe("save-as", "ログを保存", win_path(saved), "30")
    for _ in range(100):
        if os.path.exists(saved):
            break
        subprocess.run(["sleep", "0.1"])
    s.sync()
    with open(saved, "rb") as f:
        data = f.read()
    want = "".join(line + "\r\n" for line in s.tree()).encode("cp932")
    expect(data == want, "the saved log %r, want %r" % (data[:200], want[:200]))
    log("ok: ログを保存 writes the whole tree in Shift-JIS with CR LF")


def undo_case(s, songs, tree):
    """元に戻す on a collection folder's node: asked first, then undone."""
    collection = os.path.dirname(songs[0].folder)
    s.menu(win_path(collection), "u")
    s.answer(s.title, UNDO_QUESTION % win_path(collection), "はい")
    s.sync()
    for song in songs:
        with open(song.song, "rb") as f:
            expect(f.read() == song.original, "not restored: " + song.song)
        expect(not os.path.exists(song.backup), "backup copy left: " + song.backup)
        expect(not os.path.exists(song.wav), "WAV file left: " + song.wav)
        expect(os.path.exists(song.xa), "XA file gone: " + song.xa)
    want = ["完了: 曲データ%d個を元に戻し、WAVファイル%d個を削除しました" % (len(songs), len(songs))]
    got = last_summary(s.tree())
    expect(got == want, "undo summary %r, want %r" % (got, want))
    log("ok: 元に戻す from the collection folder's menu")


def command_line_case(s, drops):
    """Folders given as arguments are walked as a drop of them once the window shows."""
    f1 = Song(os.path.join(drops, "引数F"), "曲", "f.KSQ", "f.XA")
    g1 = Song(os.path.join(drops, "ColG"), "s1", "g.KSQ", "g.XA")
    proc = s.start(s.args.window, win_path(os.path.dirname(f1.folder)),
                   win_path(os.path.dirname(g1.folder)))
    try:
        s.probe("wait-form", "60", timeout=90)
        s.sync()
        tree = s.tree()
        want = [win_path(os.path.dirname(f1.folder)), win_path(os.path.dirname(g1.folder))]
        expect(roots(tree) == want, "roots %r, want %r" % (roots(tree), want))
        for song in (f1, g1):
            song.check_converted(xa_deleted=False)
        expect(last_summary(tree) == ["完了: 曲データ2個を変換し、2フォルダをデコードしました"],
               "summary %r" % last_summary(tree))
        log("ok: folders given as arguments converted")
        close_window(s, proc)
    finally:
        end_program(proc)


def close_window(s, proc):
    """Closes the window by its close box, as a user would, and waits for a clean end."""
    s.click_rect(s.values("layout")["form.closebox"])
    rc = proc.wait(timeout=60)
    expect(rc == 0, "the program returned %d" % rc)


def end_program(proc):
    """Ends the program whatever a case left it doing."""
    if proc and proc.poll() is None:
        proc.kill()
        proc.wait()


def many_songs(collection, count):
    return [Song(collection, "曲%03d" % i, "譜面.KSQ", "音.XA") for i in range(count)]


def check_whole_or_untouched(songs):
    """Each song folder converted whole or left as it was, no temporary file
    anywhere; how many of each."""
    converted = 0
    for song in songs:
        if os.path.exists(song.backup):
            song.check_converted(xa_deleted=False)
            converted += 1
        else:
            song.check_untouched()
        left = glob.glob(os.path.join(glob.escape(song.folder), "*.tmp"))
        expect(not left, "temporary files left: %r" % left)
    return converted, len(songs) - converted


def done_count(s):
    """Song folders done so far, by the progress node."""
    v = s.values("node", "処理中")
    m = re.search(r"曲フォルダ (\d+)/(\d+)", v.get("node.text", ""))
    return int(m.group(1)) if m else -1


def wait_done(s, count, seconds=300):
    end = time.time() + seconds
    while time.time() < end:
        try:
            if done_count(s) >= count:
                return
        except Failure:
            pass
        time.sleep(0.3)
    raise Failure("the progress node never showed %d song folders done" % count)


def long_run_cases(s, work):
    """A run of 200 song folders: the window answers throughout, shows its
    progress, takes no click on the check box; then Esc, and the close box,
    each stop a run after the song folder at work, nothing half done."""
    big = many_songs(os.path.join(work, "大きなコレクション"), 200)
    more = many_songs(os.path.join(work, "止めるコレクション"), 200)
    proc = s.start(s.args.window)
    try:
        s.probe("wait-form", "60", timeout=90)
        check_layout(s)
        # Below the decoder's console windows, which Wine shows across the top of
        # the screen: clicks and keys then reach the window, as they would reach
        # it beside those windows on a larger screen.
        s.probe("move", "77", "440")
        v = s.values("layout")
        box = [i for i in range(3) if v["child%d.class" % i] == "Button"][0]
        box_screen = v["child%d.screen" % box]
        started = time.time()
        s.drop(os.path.dirname(big[0].folder))
        watch = subprocess.Popen([s.args.run_wine, s.args.probe, "watch", "800"], env=s.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        wait_done(s, 5)
        v = s.values("layout")
        expect(int(v["child%d.style" % box], 16) & 0x08000000, "the check box is enabled in a run")
        s.click_rect(box_screen, at_left=True)
        s.screenshot("window-during-run.png", settle=False)
        out = watch.communicate(timeout=900)[0].decode("utf-8", "replace")
        took = time.time() - started
        w = {}
        for line in out.splitlines():
            key, _, value = line.partition("=")
            w.setdefault(key, []).append(value)
        progress = [t.split(" ", 1)[1] for t in w.get("last_root", []) if "処理中" in t]
        log("watched %.0f s: WM_NULL sent %s, unanswered %s, slowest answer %s ms, hung %s, "
            "%d progress texts" % (took, w["null.sent"][0], w["null.unanswered"][0],
                                   w["null.slowest_ms"][0], w["hung"][0], len(progress)))
        expect(w.get("ended") == ["idle"], "the watch ended %r" % w.get("ended"))
        expect(w["null.unanswered"] == ["0"], "WM_NULL went unanswered")
        expect(int(w["null.slowest_ms"][0]) < 1000, "WM_NULL took %s ms" % w["null.slowest_ms"][0])
        expect(w["hung"] == ["0"], "IsHungAppWindow was true %s times" % w["hung"][0])
        expect(len(set(progress)) >= 3, "the progress node hardly changed: %r" % progress)
        v = s.values("layout")
        expect(v["child%d.checked" % box] == "0", "the click in the run ticked the check box")
        tree = s.tree()
        want = ["完了: 曲データ200個を変換し、200フォルダをデコードしました"]
        expect(last_summary(tree) == want, "summary %r, want %r" % (last_summary(tree), want))
        expect(s.values("node", "完了")["node.was_visible"] == "1", "the summary is out of view")
        expect(check_whole_or_untouched(big) == (200, 0), "not every song folder converted")
        log("ok: 200 song folders, the window answering throughout, the check box untouched")

        # Esc stops the run after the song folder at work.
        s.drop(os.path.dirname(more[0].folder))
        wait_done(s, 3)
        # A drop in a run (Wine's drag and drop itself holds the window a moment,
        # so this one is not in the watched run) is refused with a message.
        refused = Song(os.path.join(work, "後から"), "曲", "譜面.KSQ", "音.XA")
        s.drop(os.path.dirname(refused.folder))
        v = s.values("dialog", s.title, "30")
        expect(v.get("text") == BUSY_DROP, "the refusal says %r" % v.get("text"))
        s.probe("press", s.title)
        # A console window shown meanwhile may take the keyboard: pressed again
        # until the window takes it.
        # The progress node turns into 中止しています as soon as one press is
        # taken, so it may be gone before the tree is looked at again.
        def stopping():
            return any(line.startswith(("中止しています", "中止しました")) for line in s.tree())

        for _ in range(20):
            try:
                s.click_rect(s.node("処理中"))
            except Failure:
                if stopping():
                    break
                raise
            s.key("Escape")
            time.sleep(0.5)
            if stopping():
                break
        s.sync()
        summary = last_summary(s.tree())
        expect(summary[0].startswith("中止しました: 曲データ"), "summary after Esc %r" % summary)
        converted, untouched = check_whole_or_untouched(more)
        expect(converted >= 3 and untouched > 0, "Esc: %d converted, %d not" % (converted, untouched))
        refused.check_untouched()
        expect(not [l for l in s.tree() if "後から" in l], "the refused drop was walked")
        log("ok: a drop in a run refused; Esc stopped the run after %d song folders, nothing "
            "half done" % converted)

        # The close box in a run asks first, then ends the program after the
        # song folder at work.
        s.drop(os.path.dirname(more[0].folder))
        wait_done(s, converted + 3)
        s.click_rect(s.values("layout")["form.closebox"])
        out = s.probe("dialog", s.title, "30")
        expect("\ntext=" + STOP_QUESTION + "\n" in out, "the close box asked %r" % out)
        expect("\nbutton=はい" in out and "\nbutton=いいえ" in out, "its buttons: %r" % out)
        # Wine shows the question mid-screen, where a decoder's console window
        # may cover it: its first button, はい, is pressed rather than clicked.
        s.probe("press", s.title)
        rc = proc.wait(timeout=120)
        expect(rc == 0, "the program returned %d" % rc)
        again, left = check_whole_or_untouched(more)
        expect(again > converted and left > 0, "close: %d converted, %d not" % (again, left))
        log("ok: closed in a run after asking; %d more song folders, nothing half done" %
            (again - converted))
    finally:
        end_program(proc)


def set_dpi(s, dpi):
    """The dpi Wine gives the programs started from now on."""
    reg = os.path.join(s.args.work, "dpi.reg")
    text = ("Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n\"LogPixels\"=dword:%08x\r\n\r\n"
            % dpi)
    with open(reg, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
    s.wine("regedit", "/S", win_path(reg), timeout=120, capture=False)


def scaled(dpi, *sizes):
    """Sizes of the 96-dpi design at `dpi`, rounded as MulDiv rounds."""
    return tuple((n * dpi * 2 + 96) // (2 * 96) for n in sizes)


def check_scaled_layout(s, dpi, at):
    """The designed layout at `dpi`, the window's outer corner at `at`; returns
    the tree's row height."""
    v = s.values("layout")
    expect(rect(v["form.client"])[2:] == scaled(dpi, 467, 288),
           "client area at %d dpi: %s" % (dpi, v["form.client"]))
    expect(rect(v["form.window"])[:2] == at, "window position " + v["form.window"])
    children = {v["child%d.class" % i]: i for i in range(3)}
    for cls, want in (("SysTreeView32", (8, 24, 449, 233)), ("Button", (24, 264, 169, 17))):
        got = rect(v["child%d.rect" % children[cls]])
        expect(got == scaled(dpi, *want),
               "%s at %r, want %r at %d dpi" % (cls, got, scaled(dpi, *want), dpi))
    label = rect(v["child%d.rect" % children["Static"]])
    expect(label[:2] == scaled(dpi, 16, 8), "label place %r" % (label,))
    # The text is drawn in the font for this dpi, not the 96-dpi one stretched.
    expect(label[3] >= scaled(dpi, 12)[0] - 1, "the label's text is %d pixels high" % label[3])
    tree = children["SysTreeView32"]
    expect(v["child%d.indent" % tree] == str(scaled(dpi, 19)[0]),
           "tree indent %s at %d dpi" % (v["child%d.indent" % tree], dpi))
    return int(v["child%d.itemheight" % tree])


def dpi_case(s, drops, dpi=144):
    """At 144 dpi the window is the designed layout, scaled, its text sharp
    (the screenshot is looked at)."""
    song = Song(os.path.join(drops, "高DPI"), "曲", "譜面.KSQ", "音.XA")
    marker = os.path.join(s.args.prefix, ".ksq-e2e-ready-dpi")
    open(marker, "w").close()
    set_dpi(s, dpi)
    proc = None
    try:
        proc = s.start(s.args.window)
        s.probe("wait-form", "60", timeout=90)
        check_scaled_layout(s, dpi, scaled(dpi, 77, 60))
        s.drop(os.path.dirname(song.folder))
        s.sync()
        song.check_converted(xa_deleted=False)
        s.screenshot("window-%ddpi.png" % dpi)
        log("ok: at %d dpi the layout is scaled (screenshot window-%ddpi.png)" % (dpi, dpi))
        close_window(s, proc)
    finally:
        end_program(proc)
        set_dpi(s, 96)
        os.remove(marker)


def dpi_change_case(s, drops):
    """Moved to a monitor of 144 dpi and back (WM_DPICHANGED with the system's
    suggested place): the layout and the font follow each time, the tree's nodes
    kept; the screenshot at 144 dpi is looked at."""
    songs = [Song(os.path.join(drops, "移動"), "曲%d" % i, "譜面.KSQ", "音.XA") for i in range(3)]
    proc = s.start(s.args.window)
    try:
        s.probe("wait-form", "60", timeout=90)
        check_layout(s)
        s.drop(os.path.dirname(songs[0].folder))
        s.sync()
        before = s.tree()
        row96 = check_scaled_layout(s, 96, (77, 60))
        s.probe("dpi-changed", "144", "40", "30")
        s.sync()
        row144 = check_scaled_layout(s, 144, (40, 30))
        expect(row144 >= row96 * 4 // 3, "tree rows %d pixels high at 144 dpi, %d at 96" %
               (row144, row96))
        expect(s.tree() == before, "the tree changed with the dpi: %r" % s.tree())
        s.screenshot("window-moved-to-144dpi.png")
        s.probe("dpi-changed", "96", "77", "60")
        s.sync()
        check_layout(s)
        expect(check_scaled_layout(s, 96, (77, 60)) == row96, "tree rows not back at 96 dpi")
        for song in songs:
            song.check_converted(xa_deleted=False)
        log("ok: moved to 144 dpi and back, the layout and the font follow "
            "(screenshot window-moved-to-144dpi.png)")
        close_window(s, proc)
    finally:
        end_program(proc)


def other_locale_cases(s, drops):
    """Under a system locale other than Japanese: the same Japanese texts, and one
    drop of folders with Japanese names, a file in the middle."""
    b1 = Song(os.path.join(drops, "曲集B"), "曲1", "譜面.KSQ", "音.XA")
    b2 = Song(os.path.join(drops, "曲集B"), "ソ（表）", "表.ksq", "表.XA")  # 0x5C trail bytes
    c1 = Song(os.path.join(drops, "コレクションC"), "歌", "歌.KSQ", "声.xa", eol="\n")
    d1 = Song(os.path.join(drops, "後のD"), "曲", "後.KSQ", "後.XA")
    loose = os.path.join(drops, "ファイル.txt")
    with open(loose, "w") as f:
        f.write("not a folder\n")

    proc = s.start(s.args.window)
    try:
        s.probe("wait-form", "60", timeout=90)
        check_layout(s)
        log("ok: label and check box in Japanese")
        s.drop(os.path.join(drops, "曲集B"), os.path.join(drops, "コレクションC"), loose,
               os.path.join(drops, "後のD"))
        button = []
        check_dialog(s, s.title, NOT_A_FOLDER, 0, button)
        s.screenshot("not-a-folder-dialog.png")
        s.click_rect(button[0])
        s.sync()
        tree = s.tree()
        expect(roots(tree) == [win_path(os.path.join(drops, "曲集B")),
                               win_path(os.path.join(drops, "コレクションC"))],
               "roots %r" % tree)
        for song in (b1, b2, c1):
            expect("  " + win_path(song.song) in tree, "no node for %s: %r" % (song.song, tree))
            song.check_converted(xa_deleted=False)
        d1.check_untouched()
        s.screenshot("window-after-drop.png")
        log("ok: Japanese folders converted and decoded; the dialog in Japanese")
        close_window(s, proc)
    finally:
        end_program(proc)


def refusal_case(s, folder):
    """The window built without the code page setting, as an older Windows runs it."""
    os.makedirs(folder)
    exe = os.path.join(folder, "KSQ2WAV.EXE")
    shutil.copy(s.args.refusal_window, exe)
    shutil.copy(s.args.decoder, os.path.join(folder, "XA.EXE"))
    proc = s.start(exe)
    try:
        code_page = SYSTEM_CODE_PAGE[s.args.locale]
        out = s.probe("dialog", REFUSAL_CAPTION, "30")  # the text spans lines
        expect("\ntext=" + REFUSAL % (code_page, code_page) + "\nicons=" in out,
               "refusal dialog %r" % out)
        v = s.values("dialog", REFUSAL_CAPTION, "5")
        expect(v.get("icons") == "1", "refusal dialog icons %r" % v.get("icons"))
        expect(s.values("state")["form"] == "none", "a main window behind the refusal")
        s.screenshot("refusal-message.png", settle=False)
        s.click_rect(v["button.screen"])
        rc = proc.wait(timeout=60)
        expect(rc == 1, "the refusing program returned %d" % rc)
        log("ok: without code page 932 the window refuses in Japanese and English")
    finally:
        end_program(proc)


def no_decoder_case(s, folder):
    os.makedirs(os.path.join(folder, "XA.EXE"))  # a folder of that name is no decoder
    exe = os.path.join(folder, os.path.basename(s.args.window))
    shutil.copy(s.args.window, exe)
    proc = s.start(exe)
    try:
        button = []
        check_dialog(s, "ERROR!", NO_DECODER, 1, button)
        state = s.values("state")
        expect(state["form"] == "hidden", "the main window is %s behind the message" %
               state["form"])
        s.screenshot("no-decoder-message.png", settle=False)
        s.click_rect(button[0])
        rc = proc.wait(timeout=60)
        expect(rc == 0, "the program returned %d" % rc)
        log("ok: start-up without XA.EXE")
    finally:
        end_program(proc)


def start_display():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                             "-displayfd", str(write_fd)], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as r:
        while not number.endswith(b"\n"):
            chunk = r.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        xvfb.kill()
        raise Failure("Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def prepare_prefix(s):
    """Makes the prefix on first use and starts its server, kept running until the end."""
    subprocess.run(["wineserver", "-k"], env=s.env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)  # a session left by a broken run
    s.wine("cmd", "/c", "exit", timeout=300, capture=False)  # makes the prefix
    subprocess.run(["wineserver", "-p"], env=s.env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    marker = os.path.join(s.args.prefix, ".ksq-e2e-ready")
    if os.path.exists(marker):
        if os.path.exists(marker + "-dpi"):  # a run that stopped at another dpi
            set_dpi(s, 96)
            os.remove(marker + "-dpi")
        return
    # No window manager: Wine draws the Windows caption and frame itself.
    reg = os.path.join(s.args.work, "e2e.reg")
    text = ("Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n\"Decorated\"=\"N\"\r\n\r\n")
    with open(reg, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
    s.wine("regedit", "/S", win_path(reg), timeout=120, capture=False)
    open(marker, "w").close()


def main():
    p = argparse.ArgumentParser()
    for name in ("window", "decoder", "probe", "drag", "run-wine", "artifacts", "prefix",
                 "title"):
        p.add_argument("--" + name, required=True)
    p.add_argument("--locale", default="ja_JP.UTF-8", help="the system locale Wine runs with")
    p.add_argument("--refusal-window", help="the window built without the code page setting")
    p.add_argument("--only", help="comma-separated cases to run (main, arguments, dpi, long, "
                   "no-decoder), for work on one of them")
    # Short paths keep the tree readable in the screenshots.
    p.add_argument("--work", help="scratch folder (default: a new one under /tmp, removed "
                   "when every case passed)")
    args = p.parse_args()

    missing = [t for t in ("Xvfb", "wine", "xdotool", "import") if not shutil.which(t)]
    if missing:
        log("SKIPPED: not installed: " + ", ".join(missing))
        return SKIP
    installed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower()
    if args.locale.lower().replace("utf-8", "utf8") not in installed.split():
        log("SKIPPED: the locale %s is not installed (scripts/setup makes it)" % args.locale)
        return SKIP
    if not os.access(args.drag, os.X_OK):
        log("SKIPPED: the drag source was not built (libx11-dev missing?)")
        return SKIP
    if not os.path.isfile(args.decoder):
        log("FAILED: no decoder at " + args.decoder)
        return 1

    keep_work = args.work is not None
    if keep_work:
        shutil.rmtree(args.work, ignore_errors=True)
        os.makedirs(args.work)
    else:
        args.work = tempfile.mkdtemp(prefix="ksq-e2e-")
    shutil.rmtree(args.artifacts, ignore_errors=True)  # no screenshot of an earlier run
    os.makedirs(args.artifacts)
    tool = os.path.join(args.work, "tool")
    os.makedirs(tool)
    shutil.copy(args.window, tool)
    shutil.copy(args.decoder, os.path.join(tool, "XA.EXE"))
    args.window = os.path.join(tool, os.path.basename(args.window))

    xvfb, display = start_display()
    s = Session(args, display)
    log("display " + display)
    try:
        prepare_prefix(s)
        wanted = lambda case: not args.only or case in args.only.split(",")
        if args.locale == "ja_JP.UTF-8":
            if wanted("main"):
                main_window_cases(s, os.path.join(args.work, "drops"), args.artifacts)
            if wanted("arguments"):
                command_line_case(s, os.path.join(args.work, "arguments"))
            if wanted("dpi"):
                dpi_case(s, os.path.join(args.work, "dpi"))
                dpi_change_case(s, os.path.join(args.work, "dpi-change"))
            if wanted("long"):
                long_run_cases(s, os.path.join(args.work, "long"))
        else:
            other_locale_cases(s, os.path.join(args.work, "drops"))
        if wanted("no-decoder"):
            no_decoder_case(s, os.path.join(args.work, "no-decoder"))
        if args.refusal_window:
            refusal_case(s, os.path.join(args.work, "refusal"))
    except (Failure, subprocess.TimeoutExpired, subprocess.CalledProcessError) as e:
        log("FAILED: %s (files kept in %s)" % (e, args.work))
        try:
            s.screenshot("failure.png", settle=False)
        except Exception:
            pass
        return 1
    finally:
        subprocess.run(["wineserver", "-k"], env=s.env, timeout=60)
        xvfb.terminate()
        xvfb.wait()
    if not keep_work:
        shutil.rmtree(args.work, ignore_errors=True)
    log("all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
