#!/usr/bin/python3
"""tools/dictionary-from-edict: a small EUC-JP fixture, and the real EDICT file imported by the
real program.

Run as `edict_test.py [TestClass ...]`; exits 77 (skipped, for meson) when every test it ran
was skipped. KF_SOURCE_ROOT names the source tree, KF_BINARY the built program.
"""

import importlib.machinery
import importlib.util
import io
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stderr

SOURCE_ROOT = os.environ.get("KF_SOURCE_ROOT",
                             os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
CONVERTER = os.path.join(SOURCE_ROOT, "tools", "dictionary-from-edict")
REAL_EDICT = "/usr/share/edict/edict"

STATS = re.compile(r"(\d+) lines read, (\d+) entries written; skipped: header (\d+), "
                   r"not an entry (\d+), invalid EUC-JP (\d+), no translation (\d+)")


def load_converter():
    loader = importlib.machinery.SourceFileLoader("dictionary_from_edict", CONVERTER)
    spec = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def run_converter(*args):
    return subprocess.run([CONVERTER, *args], capture_output=True, timeout=120)


def stats_of(stderr):
    match = STATS.search(stderr.decode("utf-8"))
    assert match, f"no statistics line in: {stderr!r}"
    keys = ("read", "written", "header", "not_entry", "invalid", "no_translation")
    return dict(zip(keys, map(int, match.groups())))


def import_problem(line):
    """What the program's import would reject or misread in one output line, or None.

    The import takes the first of each bracket character; a line it reads as meant has each
    of the six exactly once, in the order ( ) [ ] { }, so no field holds a bracket.
    """
    positions = []
    for bracket in "()[]{}":
        if line.count(bracket) != 1:
            return f"{bracket!r} occurs {line.count(bracket)} times"
        positions.append(line.index(bracket))
    if positions != sorted(positions) or positions[0] != 0 or positions[-1] != len(line) - 1:
        return "brackets out of order or text outside the fields"
    return None


# One fixture line per case; EUC-JP except where the bytes are broken on purpose.
HEADER = "\u3000？？？ /EDICT, EDICT_SUB(P), EDICT2 Japanese-English Electronic Dictionary Files/" \
         "Copyright Electronic Dictionary Research & Development Group - 2021/Created: 2021-02-03/"
FIXTURE = [
    HEADER.encode("euc_jp"),
    "水 [みず] /(n) (1) water/(n) (2) fluid/liquid/(P)/".encode("euc_jp"),
    "ねむい /(adj-i) (uk) (to be) sleepy/drowsy/".encode("euc_jp"),
    # Stacked markers, a comma list, a sense number after the part of speech, a dialect.
    "掛ける [かける] /(v1,vt) (1) (uk) to hang up (e.g. a coat)/(v1,vt) (2) (comp) to run/"
    "(ksb:) (vulg) to sit/".encode("euc_jp"),
    # Square brackets and braces inside a gloss, and a word holding parentheses.
    "括弧 [かっこ] /(n) brackets [ ] and braces { }/".encode("euc_jp"),
    "Ａ(Ｂ) [エービー] /(n) (abbr) AB/".encode("euc_jp"),
    # (P) in a gloss is the chemical symbol; on its own it is the common-word marker.
    "燐 [りん] /(n) (uk) phosphorus (P)/(P)/".encode("euc_jp"),
    # Words in parentheses that are no EDICT marker stay.
    "重役 [じゅうやく] /(n) (company) director/ (2) (arch)  important post  /".encode("euc_jp"),
    # A less common reading first: the common one (P) is written first for the word.
    "日 [か] /(n-suf) day of month/".encode("euc_jp"),
    "犬 [いぬ] /(n) dog/\r".encode("euc_jp"),
    "日 [ひ] /(n) day/(P)/".encode("euc_jp"),
    "４° [しど] /".encode("euc_jp"),
    b"",
    "not an entry".encode("euc_jp"),
    b"\xff\xfe [\xa4\xa2] /bad byte/",
    "猫 [ねこ] /(n) cat/".encode("euc_jp")[:-3] + b"\xa4/",
]
EXPECTED = [
    "(水)[みず]{water;fluid;liquid}",
    "(ねむい)[ねむい]{（to be） sleepy;drowsy}",
    "(掛ける)[かける]{to hang up （e.g. a coat）;to run;to sit}",
    "(括弧)[かっこ]{brackets ［ ］ and braces ｛ ｝}",
    "(Ａ（Ｂ）)[エービー]{AB}",
    "(燐)[りん]{phosphorus （P）}",
    "(重役)[じゅうやく]{（company） director;important post}",
    "(日)[ひ]{day}",
    "(日)[か]{day of month}",
    "(犬)[いぬ]{dog}",
]


class ConverterTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kf-edict-")
        self.addCleanup(shutil.rmtree, self.folder)

    def test_fixture_converts_to_exact_lines_and_counts_what_it_skips(self):
        path = os.path.join(self.folder, "edict")
        with open(path, "wb") as file:
            file.write(b"\n".join(FIXTURE) + b"\n")
        result = run_converter(path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.endswith(b"\n"))
        self.assertNotIn(b"\r", result.stdout)
        lines = result.stdout.decode("utf-8").split("\n")[:-1]
        self.assertEqual(lines, EXPECTED)
        self.assertEqual(stats_of(result.stderr),
                         {"read": len(FIXTURE), "written": len(EXPECTED), "header": 1,
                          "not_entry": 2, "invalid": 2, "no_translation": 1})
        for line in lines:
            self.assertIsNone(import_problem(line), line)

    def test_glosses_lose_markers_and_keep_content(self):
        clean_gloss = load_converter().clean_gloss
        cases = [
            ("(n) water", "water"),
            ("(n,vs,adj-no) (1) (col) (sl) thing", "thing"),
            ("(adj-na,n) (12) (Buddh) nirvana", "nirvana"),
            ("(v2r-s,v4r,vi) (arch) to be", "to be"),
            ("(osb:) (ksb:) thanks", "thanks"),
            ("(P)", ""),
            ("  (uk)  ", ""),
            ("(n) (1) (work) sufficiently", "（work） sufficiently"),
            ("(n) (fre: avec) with", "（fre: avec） with"),
            ("(xyz) unknown tag", "（xyz） unknown tag"),
            ("(n,unknown) mixed list", "（n,unknown） mixed list"),
            ("to see (n)", "to see （n）"),
            ("(1)(2) glued", "glued"),
            ("{x} [y]", "｛x｝ ［y］"),
        ]
        for gloss, expected in cases:
            with self.subTest(gloss=gloss):
                self.assertEqual(clean_gloss(gloss), expected)

    def test_missing_input_names_the_file_or_the_package(self):
        missing = os.path.join(self.folder, "missing")
        result = run_converter(missing)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertIn(missing, result.stderr.decode("utf-8"))

        converter = load_converter()
        converter.DEFAULT_EDICT = missing
        message = io.StringIO()
        with redirect_stderr(message):
            status = converter.main(["dictionary-from-edict"])
        self.assertEqual(status, 1)
        self.assertIn(missing, message.getvalue())
        self.assertIn("apt-get install edict", message.getvalue())


def program_statement(name):
    """The text of one statement of the program's catalogue, so the search is the program's."""
    with open(os.path.join(SOURCE_ROOT, "src", "db.hpp"), encoding="utf-8") as header:
        text = header.read()
    match = re.search(r"constexpr const char \*" + name + r"\s*=\s*((?:\"(?:[^\"\\]|\\.)*\"\s*)+);", text)
    assert match, f"statement {name} not found in src/db.hpp"
    return "".join(re.findall(r"\"((?:[^\"\\]|\\.)*)\"", match.group(1)))


class RealDictionaryTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(REAL_EDICT):
            self.skipTest(f"{REAL_EDICT} is missing: apt-get install edict to run this test")
        self.binary = os.environ.get("KF_BINARY")
        if not self.binary:
            self.skipTest("KF_BINARY is not set: run through meson test")
        self.folder = tempfile.mkdtemp(prefix="kf-edict-")
        self.addCleanup(shutil.rmtree, self.folder)

    def test_converted_dictionary_imports_and_the_search_finds_water(self):
        result = run_converter()
        self.assertEqual(result.returncode, 0, result.stderr)
        stats = stats_of(result.stderr)
        self.assertEqual(stats["header"], 1)
        self.assertEqual(stats["invalid"], 0)
        self.assertGreater(stats["written"], 250000)
        text = result.stdout.decode("utf-8")
        lines = text.split("\n")[:-1]
        self.assertEqual(len(lines), stats["written"])
        problems = [(line, import_problem(line)) for line in lines if import_problem(line)]
        self.assertEqual(problems[:5], [])
        with open(os.path.join(self.folder, "dictionary.txt"), "w", encoding="utf-8", newline="") as file:
            file.write(text)

        # The import runs before any window; without a display the program then stops, and
        # a private bus keeps it from handing over to a running copy.
        home = os.path.join(self.folder, "home")
        os.mkdir(home)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env["HOME"] = home
        command = [self.binary]
        if shutil.which("dbus-run-session"):
            command = ["dbus-run-session", "--", *command]
        run = subprocess.run(command, cwd=self.folder, env=env, capture_output=True, timeout=300)
        stdout, stderr = run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")
        self.assertNotIn("Failed to parse", stderr)
        self.assertNotIn("dictionary", stdout.lower())
        self.assertIn("cannot open display", stderr)

        words = {line[1:line.index(")")] for line in lines}
        database = sqlite3.connect(os.path.join(home, ".config", "kotoba-flashdeck", "db.sqlite"))
        self.addCleanup(database.close)
        self.assertEqual(database.execute("SELECT count(*) FROM cards").fetchone()[0], len(words))
        search = program_statement("select_all_cards") + program_statement("search_condition")
        found = {row[1]: row for row in database.execute(search, ("water",))}
        self.assertIn("水", found)
        self.assertEqual(found["水"][2], "みず")
        self.assertTrue(found["水"][3].startswith("water"), found["水"][3])


class FirstStartTest(unittest.TestCase):
    """tools/run's step before the program starts: ./dictionary.txt made from Debian's dictionary
    when there is none, one line saying so; an existing file left alone; KF_NO_DICTIONARY=1."""

    def first_dictionary(self, folder, **env):
        return subprocess.run(["bash", "-c", 'source "$1/tools/setup.sh" && kf_first_dictionary', "-", SOURCE_ROOT],
                              cwd=folder, env=dict(os.environ, **env), capture_output=True, timeout=300)

    def test_made_once_and_then_left_alone(self):
        if not os.path.exists(REAL_EDICT):
            self.skipTest(f"{REAL_EDICT} is missing: apt-get install edict to run this test")
        folder = tempfile.mkdtemp(prefix="kf-first-")
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "dictionary.txt")

        skipped = self.first_dictionary(folder, KF_NO_DICTIONARY="1")
        self.assertEqual((skipped.returncode, skipped.stdout), (0, b""))
        self.assertFalse(os.path.exists(path))

        made = self.first_dictionary(folder)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(made.stdout.decode().count("\n"), 1)
        self.assertIn("dictionary-from-edict", made.stdout.decode())
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertGreater(len(lines), 100000)
        self.assertRegex(lines[0], r"^\(.+\)\[.+\]\{.+\}$")
        self.assertEqual(os.listdir(folder), ["dictionary.txt"], "no partial file left")

        with open(path, "w") as f:
            f.write("(猫)[ねこ]{cat}\n")
        again = self.first_dictionary(folder)
        self.assertEqual((again.returncode, again.stdout), (0, b""))
        with open(path, encoding="utf-8") as f:
            self.assertEqual(f.read(), "(猫)[ねこ]{cat}\n")


if __name__ == "__main__":
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if result.testsRun and len(result.skipped) == result.testsRun else 0)
