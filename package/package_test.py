#!/usr/bin/env python3
"""Unpacks a release archive into an empty folder and runs its programs from
there on a copy of the bundled sample collection: the archive's contents, the
readme's encoding and line ends, the version everywhere, and the main job
(ksqconv --delete-xa, which starts the decoder beside it) all checked.

The Windows archive runs under Wine with an English system locale, so the
programs get code page 932 from their manifest alone.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile


class Failure(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


def win_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Programs:
    def __init__(self, args, folder):
        self.args = args
        self.folder = folder
        self.windows = args.kind == "win32"
        self.encoding = "cp932" if self.windows else "utf-8"
        self.env = dict(os.environ)
        if self.windows:
            self.env["KSQ_WINE_LANG"] = "en_US.UTF-8"

    def path(self, path):
        return win_path(path) if self.windows else path

    def run(self, name, *argv):
        exe = os.path.join(self.folder, name)
        command = ([self.args.run_wine, exe] if self.windows else [exe]) + list(argv)
        r = subprocess.run(command, cwd=self.folder, env=self.env, capture_output=True,
                           timeout=300)
        return (r.returncode, r.stdout.decode(self.encoding, "replace"),
                r.stderr.decode(self.encoding, "replace"))


def unpack(archive, into):
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as z:
            names = z.namelist()
            z.extractall(into)
    else:
        with tarfile.open(archive) as t:
            names = t.getnames()
            t.extractall(into)
    return sorted(n for n in names if not n.endswith("/"))


def version_resource(exe):
    """The fixed file version and the FileVersion and ProductVersion strings."""
    with open(exe, "rb") as f:
        data = f.read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    expect(at >= 0, "no version resource in " + exe)
    ms, ls = struct.unpack_from("<II", data, at + 8)
    fixed = "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}
    for key in ("FileVersion", "ProductVersion"):
        m = re.search(re.escape(key.encode("utf-16-le")) + rb"(?:\x00\x00)+((?:[^\x00].)+?)\x00\x00",
                      data, re.S)
        expect(m, "no %s in %s" % (key, exe))
        strings[key] = m.group(1).decode("utf-16-le")
    return fixed, strings, data


def check_readme(path, args):
    with open(path, "rb") as f:
        data = f.read()
    with open(args.readme_source, encoding="utf-8") as f:
        want = f.read().replace("@PROJECT_VERSION@", args.version)
    if args.kind == "win32":
        expect(data.count(b"\n") == data.count(b"\r\n"), "readme.txt: a line without CR LF")
        text = data.decode("cp932").replace("\r\n", "\n")  # strict: Shift-JIS throughout
    else:
        expect(b"\r" not in data, "readme.txt: CR in the Linux readme")
        text = data.decode("utf-8")
    expect(text == want, "readme.txt differs from its source")


def check_versions(p, args):
    for name in (("ksqconv.exe", "XA.EXE") if p.windows else ("ksqconv", "xa")):
        rc, out, err = p.run(name, "--version")
        want = ("ksqconv " if name.startswith("ksq") else "xa ") + args.version
        expect(rc == 0 and out.strip() == want, "%s --version: %d %r %r" % (name, rc, out, err))
    if not p.windows:
        return
    for name in ("KSQ2WAV.EXE", "XA.EXE", "ksqconv.exe"):
        fixed, strings, data = version_resource(os.path.join(p.folder, name))
        expect(fixed == args.version + ".0", "%s: file version %s" % (name, fixed))
        expect(strings == {"FileVersion": args.version, "ProductVersion": args.version},
               "%s: version strings %r" % (name, strings))
        expect(b"<activeCodePage" in data and b">ja-JP</activeCodePage>" in data,
               name + ": no activeCodePage ja-JP in the manifest")


def encode(args, path, *options):
    """An XA file made by our encoder (the build's own, under Wine for Windows)."""
    if args.kind == "win32":
        command = [args.run_wine, args.xaenc, *options, win_path(path)]
    else:
        command = [args.xaenc, *options, path]
    subprocess.run(command, check=True, timeout=60, stdout=subprocess.DEVNULL)


def make_collection(args, root):
    """A copy of the sample under a Japanese folder name, its XA sounds made as tones."""
    collection = os.path.join(root, "曲集")
    shutil.copytree(args.sample, collection)
    songs = {}
    tone = 220
    for folder in sorted(os.listdir(collection)):
        for name in sorted(os.listdir(os.path.join(collection, folder))):
            if not name.lower().endswith(".ksq"):
                continue
            song = os.path.join(collection, folder, name)
            with open(song, "rb") as f:
                original = f.read()
            xa_names = re.findall(rb"^#WAV\w\w ([^\r\n]*\.XA)\r?$", original, re.M | re.I)
            songs[song] = (original, [n.decode("cp932") for n in xa_names])
            for xa in songs[song][1]:
                xa_path = os.path.join(collection, folder, xa)
                if not os.path.exists(xa_path):
                    tone += 110
                    encode(args, xa_path, "--tone", str(tone), "--seconds", "1")
    expect(any(xa for _, xa in songs.values()), "the sample names no XA files")
    return collection, songs


def check_main_job(p, args, root):
    collection, songs = make_collection(args, root)
    rc, out, err = p.run("ksqconv.exe" if p.windows else "ksqconv", "--delete-xa",
                         p.path(collection))
    expect(rc == 0, "ksqconv --delete-xa: exit %d\n%s%s" % (rc, out, err))
    for song, (original, xa_names) in songs.items():
        listed = "  " + p.path(song) in out.splitlines()
        with open(song, "rb") as f:
            now = f.read()
        if not xa_names:
            expect(now == original and not listed, "changed: " + song)
            continue
        expect(listed, "not in the log: %s\n%s" % (song, out))
        with open(song[:-1] + "_", "rb") as f:
            expect(f.read() == original, "the backup copy differs: " + song)
        folder = os.path.dirname(song)
        for xa in xa_names:
            wav = os.path.join(folder, xa[:-2] + "WAV")
            expect(("WAV01 " + xa[:-2] + "WAV").encode("cp932") in now or
                   (xa[:-2] + "WAV").encode("cp932") in now, "%s does not name %s" % (song, wav))
            with open(wav, "rb") as f:
                head = f.read(44)
            expect(head[:4] == b"RIFF" and head[8:16] == b"WAVEfmt ", "not a WAV: " + wav)
            expect(os.path.getsize(wav) > 44, "empty WAV: " + wav)
            expect(not os.path.exists(os.path.join(folder, xa)), "XA file left: " + xa)
    print(out + err, end="")

    # The decoder on its own, from the archive's folder.
    xa = os.path.join(root, "曲.XA")
    encode(args, xa, "--seconds", "1")
    rc, out, err = p.run("XA.EXE" if p.windows else "xa", p.path(xa), "-o",
                         p.path(os.path.join(root, "曲.wav")))
    expect(rc == 0 and os.path.getsize(os.path.join(root, "曲.wav")) > 44,
           "the decoder on its own: exit %d %s%s" % (rc, out, err))


def check_names_outside_the_code_page(p, args, root):
    """A name code page 932 cannot hold is refused, never taken for another:
    "a¥b" would reach the program as "a\\b", the folder b inside a."""
    inner = os.path.join(root, "a", "b", "s")
    os.makedirs(inner)
    with open(os.path.join(inner, "s.KSQ"), "wb") as f:
        f.write(b"#WAV01 s.XA\r\n")
    encode(args, os.path.join(inner, "s.XA"), "--seconds", "1")
    for name, argv in (("ksqconv.exe", ["--delete-xa", win_path(os.path.join(root, "a")) + "\u00a5b"]),
                       ("ksqconv.exe", [win_path(os.path.join(root, "\ud55c\uad6d"))]),
                       ("XA.EXE", ["-d", win_path(root) + "\\a\u00a5b\\s\\*.XA"])):
        rc, out, err = p.run(name, *argv)
        expect(rc == 2 and "code page 932 cannot hold" in err and "U+" in err,
               "%s %r: exit %d %r %r" % (name, argv, rc, out, err))
    expect(sorted(os.listdir(inner)) == ["s.KSQ", "s.XA"], "touched: %r" % os.listdir(inner))


def main():
    ap = argparse.ArgumentParser()
    for name in ("archive", "kind", "version", "sample", "readme-source", "xaenc"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--run-wine")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="ksq-package-")
    try:
        unpacked = os.path.join(work, "unpacked")
        os.makedirs(unpacked)
        names = unpack(args.archive, unpacked)
        top = "ksqconv-%s-%s" % (args.version, args.kind)
        files = (["KSQ2WAV.EXE", "LICENSE.txt", "XA.EXE", "ksqconv.exe", "readme.txt"]
                 if args.kind == "win32" else ["LICENSE.txt", "ksqconv", "readme.txt", "xa"])
        expect(names == sorted(top + "/" + f for f in files), "archive holds %r" % names)
        folder = os.path.join(unpacked, top)
        check_readme(os.path.join(folder, "readme.txt"), args)
        p = Programs(args, folder)
        check_versions(p, args)
        root = os.path.join(work, "songs")
        os.makedirs(root)
        check_main_job(p, args, root)
        if p.windows:
            check_names_outside_the_code_page(p, args, os.path.join(work, "names"))
    except (Failure, subprocess.SubprocessError, OSError, UnicodeDecodeError) as e:
        print("FAILED: %s (files kept in %s)" % (e, work))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("ok: %s unpacked and run" % os.path.basename(args.archive))
    return 0


if __name__ == "__main__":
    sys.exit(main())
