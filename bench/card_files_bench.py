#!/usr/bin/python3
"""Cards in and out on a release build: import and export of 10,000 cards with a picture each
and of 250,000 cards without, each in a process of its own as a script runs it (--import,
--export), with its peak resident memory; and Mnemosyne 2.9 importing the same .tsv (our own
export) in the same run, through its own Python library.

    meson setup build-release --buildtype=release && ninja -C build-release
    bench/card_files_bench.py build-release/src/kotoba-flashdeck [RUNS]

Prints one line per figure: the median of RUNS runs (3 by default) of ours, one run of
Mnemosyne's (its import of 250,000 lines takes minutes)."""

import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

MNEMOSYNE_IMPORT = r'''
import os, sys, time
from mnemosyne.script import Mnemosyne
errors = []
m = Mnemosyne(sys.argv[2])
m.main_widget().show_error = lambda *a, **k: errors.append(a)
m.main_widget().show_information = lambda *a, **k: None
tsv = next(f for f in m.component_manager.all("file_format") if type(f).__name__ == "Tsv")
start = time.monotonic()
tsv.do_import(sys.argv[1])
m.database().save()
print(time.monotonic() - start, len(errors), m.database().fact_count())
m.finalise()
'''


def png(number):
    """A small valid PNG of 8 x 8 pixels, distinct for every number."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    rows = b"".join(b"\0" + bytes((number >> 16 & 255, number >> 8 & 255, number & 255)) * 8 for _ in range(8))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def make_source(folder, count, pictures):
    path = os.path.join(folder, "source.tsv")
    if pictures:
        os.makedirs(os.path.join(folder, "source-pictures"))
    with open(path, "w", encoding="utf-8") as f:
        for i in range(count):
            picture = ""
            if pictures:
                name = "p%d.png" % i
                with open(os.path.join(folder, "source-pictures", name), "wb") as p:
                    p.write(png(i))
                picture = '<img src="source-pictures/%s">' % name
            f.write("単語%d\tたんご%d\tword number %d%s\n" % (i, i, i, picture))
    return path


def timed(command, env):
    """Wall time and peak resident memory (MB) of one process, which must succeed."""
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    out, err = process.stdout.read().decode(), process.stderr.read().decode()
    if status != 0:
        sys.exit("%s failed: %s" % (" ".join(command), err))
    return seconds, usage.ru_maxrss / 1024, out


def fresh_home(root, name):
    home = os.path.join(root, name)
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["HOME"] = home
    return env


def case(binary, count, pictures, runs, root):
    label = "%s cards %s" % (format(count, ","), "with pictures" if pictures else "without pictures")
    folder = os.path.join(root, "case-%d-%d" % (count, pictures))
    os.makedirs(folder)
    source = make_source(folder, count, pictures)
    figures = {"import": [], "export": [], "import of our export": []}
    exported = os.path.join(folder, "cards.tsv")
    for run in range(runs):
        env = fresh_home(folder, "home-%d" % run)
        figures["import"].append(timed([binary, "--import", source], env)[:2])
        for leftover in (exported, os.path.join(folder, "cards-pictures")):
            shutil.rmtree(leftover, ignore_errors=True) if os.path.isdir(leftover) else (
                os.path.exists(leftover) and os.remove(leftover))
        figures["export"].append(timed([binary, "--export", exported], env)[:2])
        again = fresh_home(folder, "again-%d" % run)
        figures["import of our export"].append(timed([binary, "--import", exported], again)[:2])
    for what, values in figures.items():
        print("%-34s %-22s median %7.2f s  peak %6.1f MB (runs: %s)" % (
            label, what, statistics.median(v[0] for v in values), max(v[1] for v in values),
            ", ".join("%.2f" % v[0] for v in values)))
    home = os.path.join(folder, "mnemosyne-home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home)
    seconds, peak, out = timed(["/usr/bin/python3", "-W", "ignore", "-c", MNEMOSYNE_IMPORT, exported,
                                os.path.join(folder, "mnemosyne-data")], env)
    inner, errors, facts = out.split()
    ours = statistics.median(v[0] for v in figures["import of our export"])
    print("%-34s %-22s %7.2f s (do_import and save: %.2f s), peak %6.1f MB, %s facts, %s errors; ours/theirs %.2f" % (
        label, "Mnemosyne import", seconds, float(inner), peak, facts, errors, ours / seconds))
    shutil.rmtree(folder)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if subprocess.run(["/usr/bin/python3", "-c", "import mnemosyne.script"], capture_output=True).returncode != 0:
        sys.exit("Mnemosyne's library is missing: the comparison needs the Debian package mnemosyne "
                 "(apt-get install --no-install-recommends mnemosyne).")
    binary = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    root = tempfile.mkdtemp(prefix="kf-card-files-bench-")
    try:
        case(binary, 10000, True, runs, root)
        case(binary, 250000, False, runs, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
