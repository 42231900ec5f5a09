"""Mnemosyne 2.9, the Debian package mnemosyne, as a test oracle: our files go into a fresh
Mnemosyne data folder through its own import, and files Mnemosyne made come into ours.

Each Mnemosyne run is a process of its own (mnemosyne_driver.py, under /usr/bin/python3, with a
HOME of its own), so that no run sees what another left. Our side is the real program: cards
put into a sandboxed store (kf_harness.Sandbox), written out with `kotoba-flashdeck --export`
and read back with `--import` into another store.
"""

import hashlib
import json
import os
import struct
import subprocess
import tempfile
import zlib

from kf_harness import Sandbox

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


# -- Our side: the real program's command line on sandboxed stores --------------------------

def our_store(cards):
    """A sandboxed store holding the cards ({"word", "reading", "translation", "picture": the
    picture's bytes or None, "learning"}), in order, each picture in the store's picture folder
    under its SHA-256 name, as the program stores them. The caller cleans it up."""
    store = Sandbox()
    store.prepare_store([])
    os.makedirs(store.images, exist_ok=True)
    rows = []
    for card in cards:
        name = None
        if card["picture"] is not None:
            name = sha256(card["picture"]) + ".png"
            with open(os.path.join(store.images, name), "wb") as f:
                f.write(card["picture"])
        rows.append((card["word"], card["reading"], card["translation"], card["learning"], name))
    store.add_cards(rows)
    return store


def _run(store, *args):
    return store.run(list(args), display=False, timeout=600)


def export_our_cards(store, path):
    """`kotoba-flashdeck --export path` on the store; returns its summary line."""
    done = _run(store, "--export", path)
    if done.returncode != 0 or done.stderr:
        raise AssertionError("--export %s failed (%d): %s" % (path, done.returncode, done.stderr.decode()))
    return done.stdout.decode()


def import_our_cards(store, path):
    """`kotoba-flashdeck --import path` into the store; returns its summary. Raises ImportRefused
    with the message when the program refuses the file (status 1)."""
    done = _run(store, "--import", path)
    if done.returncode == 1 and not done.stdout:
        raise ImportRefused(done.stderr.decode().strip())
    if done.returncode != 0 or done.stderr:
        raise AssertionError("--import %s failed (%d): %s" % (path, done.returncode, done.stderr.decode()))
    return done.stdout.decode()


def cards_in(store):
    """The store's cards in order, as our_store takes them, each picture read from the store."""
    cards = []
    for word, reading, translation, learning, image in store.query(
            "SELECT hieroglyph, reading, translation, is_learning, imagename FROM cards ORDER BY id"):
        picture = None
        if image:
            with open(os.path.join(store.images, image), "rb") as f:
                picture = f.read()
        cards.append({"word": word, "reading": reading, "translation": translation, "picture": picture,
                      "learning": bool(learning)})
    return cards


class ImportRefused(Exception):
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
