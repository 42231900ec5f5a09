"""Mnemosyne 2.9, the Debian package mnemosyne, as a test oracle: our files go into a fresh
Mnemosyne data folder through its own import, and files Mnemosyne made come into ours.

Each Mnemosyne run is a process of its own (mnemosyne_driver.py, under /usr/bin/python3, with a
HOME of its own), so that no run sees what another left. How we make and read our own package is
one function each, make_our_cards and read_our_cards, so that they can be switched to the
program's command line without touching the tests.
"""

import hashlib
import json
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = os.path.join(HERE, "mnemosyne_driver.py")
PYTHON = "/usr/bin/python3"


def mnemosyne_installed():
    return subprocess.run([PYTHON, "-c", "import mnemosyne.script"], capture_output=True).returncode == 0


def require_mnemosyne():
    if not mnemosyne_installed():
        raise AssertionError("Mnemosyne's Python library is not importable by /usr/bin/python3: install the Debian "
                             "package mnemosyne (tools/setup.sh installs it without its recommends)")


def run_mnemosyne(data_dir, steps, timeout=600):
    """Runs the steps ({"import": FILE, "format": CLASS, "extra_tags": ...} or {"export": FILE})
    in Mnemosyne on data_dir and returns what the folder then holds: facts (each with its
    Mnemosyne id, its data and its cards), media (name in the media folder -> sha256 and size),
    and what its dialogs would have said (errors, information, metadata_shown)."""
    home = tempfile.mkdtemp(prefix="home-", dir=os.path.dirname(os.path.abspath(data_dir)))
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    env.pop("DISPLAY", None)
    done = subprocess.run([PYTHON, DRIVER], input=json.dumps({"data_dir": os.path.abspath(data_dir), "steps": steps}),
                          capture_output=True, text=True, env=env, timeout=timeout)
    if done.returncode != 0:
        raise AssertionError("Mnemosyne failed (%d): %s" % (done.returncode, done.stderr[-4000:]))
    return json.loads(done.stdout)


def import_into_mnemosyne(path, file_format, data_dir, extra_tags=""):
    """Imports one file, by Mnemosyne's format class name ("Tsv", "Mnemosyne2Cards")."""
    return run_mnemosyne(data_dir, [{"import": os.path.abspath(path), "format": file_format,
                                     "extra_tags": extra_tags}])


def import_tsv_into_mnemosyne(path, data_dir):
    """A tab-separated text file through Mnemosyne's text import, its pictures (`<img src>`,
    relative to the file) copied into the media folder: returns its facts and media as
    run_mnemosyne does. An empty list of errors means Mnemosyne took the whole file."""
    return import_into_mnemosyne(path, "Tsv", data_dir)


def media_of(report, name):
    return report["media"].get(name)


# -- Our side ---------------------------------------------------------------------------------

def _tool():
    tool = os.environ.get("KF_MNEMOSYNE_CARDS_TOOL")
    if not tool:
        raise AssertionError("KF_MNEMOSYNE_CARDS_TOOL names no program (meson test sets it)")
    return tool


def make_our_cards(path, cards):
    """Writes cards ({"word", "reading", "translation", "picture": a file's path or "",
    "learning"}) into our Mnemosyne package at path."""
    done = subprocess.run([_tool(), "write", path], input=json.dumps(cards), capture_output=True, text=True,
                          timeout=600)
    if done.returncode != 0:
        raise AssertionError("our writer failed: " + done.stderr)


def read_our_cards(path, scratch):
    """Reads our package or Mnemosyne's into cards as they would be stored: {"word", "reading",
    "translation", "picture": the picture's bytes or None, "learning"}, and the summary
    {"uses_learning_tag", "skipped_count", "first_skipped"}. Raises ReadRefused with the
    message when the file is refused."""
    done = subprocess.run([_tool(), "read", path, scratch], capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise ReadRefused(done.stderr.strip())
    answer = json.loads(done.stdout)
    cards = []
    for card in answer["cards"]:
        picture = None
        if card["picture"] and os.path.isfile(card["picture"]):
            with open(card["picture"], "rb") as f:
                picture = f.read()
        cards.append({"word": card["word"], "reading": card["reading"], "translation": card["translation"],
                      "picture": picture, "learning": card["learning"]})
    del answer["cards"]
    return cards, answer


class ReadRefused(Exception):
    pass


# -- Fixtures ---------------------------------------------------------------------------------

def png(seed, size=4):
    """A small valid PNG, its pixels from seed, so that every seed gives other bytes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + b"".join(bytes(((seed * 37 + x * 11 + y * 5) & 0xFF, (seed >> 8) & 0xFF, (x * y + seed) & 0xFF))
                                     for x in range(size)) for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def sha256(data):
    return hashlib.sha256(data).hexdigest()
