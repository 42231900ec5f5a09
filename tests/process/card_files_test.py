"""Cards in and out from the command line, as a script runs it: --import and --export without a
window, the summary on standard output and status 0, or the reason on standard error and
status 1 with the store untouched; a file of 1 GB read in bounded memory; Anki packages, old
and new, imported with the fields taken by their names."""

import os
import resource
import shutil
import signal
import subprocess
import unittest

from kf_harness import BINARY, ProgramTest, Sandbox, some_png, wait_for

CARDS = [("猫", "ねこ", "cat", 1, "cat.png"), ("水", "みず", "water", 0, None)]


class CommandLine(ProgramTest):
    def setUp(self):
        super().setUp()
        self.sandbox.prepare_store(CARDS)
        os.makedirs(self.sandbox.images, exist_ok=True)
        shutil.copy(some_png(), os.path.join(self.sandbox.images, "cat.png"))

    def run_cli(self, *args):
        # Without a display: the command line never needs one.
        return self.sandbox.run(list(args), display=False, timeout=120)

    def cards(self):
        return self.sandbox.query("SELECT hieroglyph, reading, translation, is_learning, imagename FROM cards ORDER BY id")

    def work(self, name):
        return os.path.join(self.sandbox.work, name)

    def test_help_names_both_options(self):
        r = self.run_cli("--help")
        self.assertEqual(r.returncode, 0)
        out = r.stdout.decode()
        self.assertIn("--import FILE", out)
        self.assertIn("--export FILE", out)

    def test_export_then_import_into_another_store(self):
        r = self.run_cli("--export", self.work("cards.txt"))
        self.assertEqual((r.returncode, r.stdout.decode(), r.stderr.decode()),
                         (0, "Exported 2 cards (1 with a picture) to cards.txt.\n", ""))
        with open(self.work("cards.txt"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[:2], ["#separator:tab", "#html:true"])
        # Anki's media folder is flat: the picture is named alone, and copied into cards-pictures/.
        self.assertEqual(lines[-2:], ['猫\tねこ\tcat\t<img src="cat.png">\tlearning', "水\tみず\twater\t\t"])
        with open(some_png(), "rb") as a, open(self.work("cards-pictures/cat.png"), "rb") as b:
            self.assertEqual(a.read(), b.read())

        fresh = Sandbox()
        self.addCleanup(fresh.cleanup)
        r = subprocess.run([BINARY, "--import", self.work("cards.txt")], cwd=fresh.work, env=fresh.env,
                           capture_output=True, timeout=60)
        self.assertEqual((r.returncode, r.stdout.decode(), r.stderr.decode()),
                         (0, "Imported 2 cards: 2 new, 0 already there (0 got a picture). 0 lines skipped.\n", ""))
        [(w1, r1, t1, l1, image), (w2, r2, t2, l2, none)] = fresh.query(
            "SELECT hieroglyph, reading, translation, is_learning, imagename FROM cards ORDER BY id")
        self.assertEqual([(w1, r1, t1, l1), (w2, r2, t2, l2, none)], [("猫", "ねこ", "cat", 1), ("水", "みず", "water", 0, None)])
        with open(some_png(), "rb") as a, open(os.path.join(fresh.images, image), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_import_summary_counts_with_thousands(self):
        with open(self.work("many.csv"), "w", encoding="utf-8") as f:
            f.write("水,みず,water again\n")
            f.writelines("w%d,r%d,t%d\n" % (i, i, i) for i in range(1942))
            f.write("lonely\n")
        r = self.run_cli("--import", self.work("many.csv"))
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ""))
        self.assertEqual(r.stdout.decode(), "Imported 1,943 cards: 1,942 new, 1 already there (0 got a picture). "
                                            "1 line skipped.\nline 1944: only one field\n")
        self.assertEqual(self.cards()[1], ("水", "みず", "water", 1, None), "kept its texts, now learning")

    def test_the_lines_stay_english_under_another_language(self):
        # Scripts read them: the setup window's import speaks the locale's language and groups
        # digits as it does, the command line neither.
        import locale
        with open(self.work("many.csv"), "w", encoding="utf-8") as f:
            f.writelines("w%d,r%d,t%d\n" % (i, i, i) for i in range(1943))
            f.write("lonely\n")
        for name in ("de_DE.UTF-8", "es_ES.UTF-8"):
            with self.subTest(name):
                try:
                    locale.setlocale(locale.LC_ALL, name)
                except locale.Error:
                    self.skipTest("the %s locale is missing (tools/test makes it)" % name)
                finally:
                    locale.setlocale(locale.LC_ALL, "C")
                fresh = Sandbox()
                self.addCleanup(fresh.cleanup)
                # LANGUAGE would name the language over the locale's.
                env = dict(fresh.env, LC_ALL=name, LANGUAGE="")
                runs = [subprocess.run([BINARY, "--import", self.work(file)], cwd=fresh.work, env=env,
                                       capture_output=True, timeout=60) for file in ("many.csv", "missing.tsv")]
                self.assertEqual([(r.returncode, r.stdout.decode(), r.stderr.decode()) for r in runs], [
                    (0, "Imported 1,943 cards: 1,943 new, 0 already there (0 got a picture). 1 line skipped.\n"
                        "line 1944: only one field\n", ""),
                    (1, "", "Could not open missing.tsv: No such file or directory\n")])

    def test_bad_files_are_refused_with_a_reason_and_nothing_imported(self):
        def write(name, data):
            with open(self.work(name), "wb") as f:
                f.write(data)
        write("latin1.tsv", "a\tb\tc\n".encode() + b"caf\xe9\tx\ty\n")
        write("empty.tsv", b"")
        write("long.tsv", b"a\tb\tc\n" + b"x" * (10 << 20) + b"\n")
        write("cards.pdf", b"%PDF")
        os.mkfifo(self.work("fifo.tsv"))
        os.mkdir(self.work("folder.tsv"))
        before = self.cards()
        for name, message in [
            ("latin1.tsv", "Line 2 of latin1.tsv is not UTF-8 text, so the file is not imported."),
            ("empty.tsv", "empty.tsv is empty."),
            ("long.tsv", "Line 2 of long.tsv is longer than 1 MB, so the file is not imported."),
            ("cards.pdf", 'Unknown card file format ".pdf" of cards.pdf: use .tsv, .txt, .csv, .cards, .apkg or .colpkg.'),
            ("fifo.tsv", "fifo.tsv is not a regular file (a pipe or a device), so it cannot be imported."),
            ("folder.tsv", "folder.tsv is a folder, not a file of cards."),
            ("missing.tsv", "Could not open missing.tsv: No such file or directory"),
        ]:
            with self.subTest(name):
                r = self.run_cli("--import", self.work(name))
                self.assertEqual((r.returncode, r.stdout.decode(), r.stderr.decode()), (1, "", message + "\n"))
                self.assertEqual(self.cards(), before)
        r = self.run_cli("--export")
        self.assertEqual(r.returncode, 1)
        self.assertIn("--export needs one FILE.", r.stderr.decode())

    def test_ankis_notes_in_plain_text_and_a_spreadsheets_csv_land_in_the_right_fields(self):
        # Anki's "Notes in Plain Text" with every option on: guid, note type and deck lead,
        # the tags follow the fields. Then a spreadsheet's "CSV UTF-8" by semicolons, with a
        # byte order mark before a quoted first field and spaces around the fields.
        with open(self.work("anki.txt"), "w", encoding="utf-8") as f:
            f.write("#separator:tab\n#html:true\n#guid column:1\n#notetype column:2\n#deck column:3\n"
                    "#tags column:6\nq}3Lx%Ab\tBasic\tJapanese::Animals\t犬\tdog &amp; hound\tanimals learning\n"
                    "Xy7!m/Rt\tBasic\tJapanese::Animals\t鳥\tbird\tanimals\n")
        with open(self.work("sheet.csv"), "w", encoding="utf-8-sig") as f:
            f.write('"金\n魚" ; きんぎょ ; goldfish, carp\n 猫 ; ねこ ; cat, kitty, feline\n')
        r = self.run_cli("--import", self.work("anki.txt"))
        self.assertEqual((r.returncode, r.stdout.decode(), r.stderr.decode()),
                         (0, "Imported 2 cards: 2 new, 0 already there (0 got a picture). 0 lines skipped.\n", ""))
        r = self.run_cli("--import", self.work("sheet.csv"))
        self.assertEqual((r.returncode, r.stdout.decode(), r.stderr.decode()),
                         (0, "Imported 2 cards: 1 new, 1 already there (0 got a picture). 0 lines skipped.\n", ""))
        self.assertEqual(self.cards(), [("猫", "ねこ", "cat", 1, "cat.png"), ("水", "みず", "water", 0, None),
                                        ("犬", "", "dog & hound", 1, None), ("鳥", "", "bird", 0, None),
                                        ("金\n魚", "きんぎょ", "goldfish, carp", 1, None)])

    def test_a_file_of_one_gigabyte_is_streamed(self):
        path = self.work("big.tsv")
        line = b"x" * 1023 + b"\n"
        with open(path, "wb") as f:
            f.write(b"".join(b"big%d\t\tt\n" % i for i in range(1000)))
            block = line * 1024
            for _ in range(1024):
                f.write(block)
        self.assertGreaterEqual(os.path.getsize(path), 1 << 30)
        env = dict(self.sandbox.env)
        env.pop("DISPLAY", None)
        p = subprocess.Popen([BINARY, "--import", path], cwd=self.sandbox.work, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = p.communicate(timeout=600)
        os.remove(path)
        # The largest of this test's children, the program being by far the largest of them. A
        # sanitizer's quarantine of freed memory makes the figure meaningless there.
        peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        if "ASAN_OPTIONS" not in os.environ:
            self.assertLess(peak_mb, 100, "peak memory of the import")
        self.assertEqual((p.returncode, err.decode()), (0, ""))
        self.assertTrue(out.decode().startswith(
            "Imported 1,000 cards: 1,000 new, 0 already there (0 got a picture). 1,048,576 lines skipped.\n"
            "line 1001: only one field\n"), out.decode()[:300])
        self.assertEqual(self.sandbox.query("SELECT COUNT(*) FROM cards")[0][0], 1002)


# Written by the tests' package writer (kf-anki-package), not by the program's reader.
ANKI_DECK = """\
type\t7\tCloze\tText\tExtra
type\t1342697561419\tJapanese\tExpression\tReading\tMeaning\tPicture
type\t1342697561420\tBasic\tFront\tBack
note\t1342697561419\t\t水\tすい\twater<br>aqua\t<img src="mizu.png">
note\t1342697561419\t\t日本[にほん]語[ご]\t\tJapanese &amp; more\t
note\t7\t\t{{c1::x}}\t
note\t1342697561420\t\t<b>犬</b>[sound:inu.mp3]\tdog<div>hound</div>
note\t1342697561419\t\t\tnothing\tnone\t
media\tmizu.png\t%s
"""


class AnkiCommandLine(ProgramTest):
    def import_package(self, layout, name):
        sandbox = Sandbox()
        self.addCleanup(sandbox.cleanup)
        sandbox.prepare_store(CARDS)
        path = os.path.join(sandbox.work, name)
        subprocess.run([os.environ["KF_ANKI_PACKAGE"], path, layout], input=(ANKI_DECK % some_png()).encode(),
                       check=True, timeout=60)
        r = sandbox.run(["--import", path], display=False, timeout=120)
        return sandbox, r

    def test_packages_old_and_new_merge_with_the_fields_taken_by_their_names(self):
        for layout, name in [("anki2", "deck.apkg"), ("anki21", "deck.apkg"), ("latest", "collection.colpkg")]:
            with self.subTest(layout):
                sandbox, r = self.import_package(layout, name)
                self.assertEqual((r.returncode, r.stderr.decode()), (0, ""))
                self.assertEqual(r.stdout.decode().splitlines(), [
                    "Imported 3 cards: 2 new, 1 already there (1 got a picture). 2 notes skipped.",
                    "Fields taken by their names: Cloze left out (no Word field); Japanese: Expression → Word, "
                    "Reading → Reading, Meaning → Meaning, Picture → Picture; Basic: Front → Word, Back → Meaning.",
                    "note 3: its note type “Cloze” has no Word field",
                    "note 5: its Word field is empty",
                ])
                rows = sandbox.query("SELECT hieroglyph, reading, translation, is_learning, imagename FROM cards ORDER BY id")
                # The card already there keeps its texts and gets the picture; a package without the
                # tag "learning" is there to be learnt.
                self.assertEqual([row[:4] for row in rows], [
                    ("猫", "ねこ", "cat", 1), ("水", "みず", "water", 1),
                    ("日本語", "にほんご", "Japanese & more", 1), ("犬", "", "dog; hound", 1)])
                self.assertEqual([row[4] for row in rows][2:], [None, None])
                self.assertEqual(rows[0][4], "cat.png")
                with open(some_png(), "rb") as a, open(os.path.join(sandbox.images, rows[1][4]), "rb") as b:
                    self.assertEqual(a.read(), b.read())

    def test_a_bad_package_is_refused_and_nothing_imported(self):
        self.sandbox.prepare_store(CARDS)
        before = self.sandbox.query("SELECT * FROM cards ORDER BY id")
        path = os.path.join(self.sandbox.work, "broken.apkg")
        with open(path, "wb") as f:
            f.write(b"PK\x03\x04 not really a zip")
        r = self.sandbox.run(["--import", path], display=False, timeout=60)
        self.assertEqual((r.returncode, r.stdout.decode(), r.stderr.decode()),
                         (1, "", "This is not an Anki package (a zip file): Unrecognized archive format\n"))
        self.assertEqual(self.sandbox.query("SELECT * FROM cards ORDER BY id"), before)

    def test_a_package_whose_notes_never_end_is_refused(self):
        # notes is a view over a recursive query without end: read, it would never finish.
        self.sandbox.prepare_store(CARDS)
        before = self.sandbox.query("SELECT * FROM cards ORDER BY id")
        path = os.path.join(self.sandbox.work, "endless.apkg")
        subprocess.run([os.environ["KF_ANKI_PACKAGE"], path, "latest"], input=(ENDLESS % {"table": "notes"}).encode(),
                       check=True, timeout=60)
        # The limit only keeps a run that hangs from holding up the suite.
        r = self.sandbox.run(["--import", path], display=False, timeout=300)
        self.assertEqual((r.returncode, r.stdout.decode(), r.stderr.decode()),
                         (1, "", "The package's collection “collection.anki21b” holds “notes” as a view, not a "
                                 "table: it is refused\n"))
        self.assertEqual(self.sandbox.query("SELECT * FROM cards ORDER BY id"), before)

    def test_an_import_stopped_by_ctrl_c_leaves_its_copy_for_the_next_start_to_remove(self):
        self.sandbox.prepare_store([])
        path = os.path.join(self.sandbox.work, "big.apkg")
        notes = "".join("note\t1\t\tword%d\tmeaning %d\n" % (i, i) for i in range(100000))
        subprocess.run([os.environ["KF_ANKI_PACKAGE"], path, "latest"], input=("type\t1\tBasic\tFront\tBack\n" + notes).encode(),
                       check=True, timeout=120)
        tmp = os.path.join(self.sandbox.root, "tmp")
        os.makedirs(tmp)
        scratch = os.path.join(self.sandbox.data_home, "import-scratch")

        def unpacked():
            return [name for folder in (tmp, scratch) if os.path.isdir(folder) for name in os.listdir(folder)]
        program = subprocess.Popen([BINARY, "--import", path], cwd=self.sandbox.work,
                                   env=dict(self.sandbox.env, TMPDIR=tmp), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(program.wait)
        self.addCleanup(program.kill)
        wait_for(unpacked, timeout=60, interval=0.005, what="the package unpacked")
        program.send_signal(signal.SIGINT)
        self.assertEqual(program.wait(60), -signal.SIGINT, "the import ended before Ctrl+C")
        self.assertEqual(os.listdir(tmp), [], "left in the system's temporary folder")
        self.assertNotEqual(os.listdir(scratch), [])
        r = self.sandbox.run([], display=False)
        self.assertEqual(os.listdir(scratch), [], r.stderr.decode())


# A package whose table (notes here) is a view over a recursive query that never ends, with the
# columns the reader asks for.
ENDLESS = """\
type\t1342697561420\tBasic\tFront\tBack
note\t1342697561420\t\t猫\tcat
sql\tDROP TABLE %(table)s; CREATE VIEW %(table)s AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) \
SELECT i AS id, 1342697561420 AS mid, 'x' AS flds, '' AS tags FROM n
"""

DAY = 24 * 3600 * 1000
T0 = 1700000000000
# Notes: 猫 (in the store with a schedule of its own), 水 (in the store, never reviewed), 日本語
# (new), 犬 (new, never reviewed); the review log's ids are its times, each its own. Anki's eases 1 to 4, a manual rescheduling (0) and a reverse
# card's answer (written as -1: the note's second card) that are no answers of the word.
HISTORY_DECK = """\
type\t1342697561419\tJapanese\tExpression\tReading\tMeaning\tPicture
note\t1342697561419\t\t猫\tねこ\tcat\t
note\t1342697561419\t\t水\tみず\twater\t
note\t1342697561419\t\t日本[にほん]語[ご]\t\tJapanese\t
note\t1342697561419\t\t犬\tいぬ\tdog\t
review\t0\t%(t0)d\t1
review\t1\t%(t0_1)d\t1
review\t1\t%(t0_10m)d\t3
review\t1\t%(t1)d\t3
review\t1\t%(t4)d\t2
review\t1\t%(t9)d\t4
review\t2\t%(t0_2)d\t3
review\t2\t%(t1_2)d\t0
review\t2\t%(t2_2)d\t-1
review\t2\t%(t4_2)d\t4
""" % {"t0": T0, "t0_1": T0 + 1, "t0_2": T0 + 2, "t0_10m": T0 + 600000, "t1": T0 + DAY, "t4": T0 + 4 * DAY,
       "t9": T0 + 9 * DAY, "t1_2": T0 + DAY + 2, "t2_2": T0 + 2 * DAY + 2, "t4_2": T0 + 4 * DAY + 2}
# What the card quiz's own answers would have made of the same answers: card id, time, rating.
OWN_REVIEW = (1, T0 + 3 * DAY, 3)
REPLAYED = [(2, T0 + 1, 1), (2, T0 + 600000, 3), (2, T0 + DAY, 3), (2, T0 + 4 * DAY, 2), (2, T0 + 9 * DAY, 4),
            (3, T0 + 2, 3), (3, T0 + 4 * DAY + 2, 4)]
HISTORY_TABLES = ["SELECT * FROM schedule ORDER BY card_id",
                  "SELECT card_id, reviewed_at, rating, state_before, elapsed_days, scheduled_days, stability, "
                  "difficulty FROM review_log ORDER BY card_id, reviewed_at"]


class AnkiReviewHistory(ProgramTest):
    def scheduling(self, sandbox, on):
        config = os.path.join(sandbox.root, "config")
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
            f.write("[org/brimvex/kotoba-flashdeck]\nis-scheduling-enabled=%s\n" % ("true" if on else "false"))
        sandbox.env.update(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=config)

    def review(self, sandbox, card_id, at, rating):
        subprocess.run([os.environ["KF_REVIEW_CARD"], sandbox.database, str(card_id), str(at), str(rating)],
                       check=True, timeout=60)

    def import_deck(self, scheduling_on):
        sandbox = Sandbox()
        self.addCleanup(sandbox.cleanup)
        self.scheduling(sandbox, scheduling_on)
        sandbox.prepare_store(CARDS)
        self.review(sandbox, *OWN_REVIEW)
        path = os.path.join(sandbox.work, "deck.apkg")
        subprocess.run([os.environ["KF_ANKI_PACKAGE"], path, "anki21"], input=HISTORY_DECK.encode(), check=True,
                       timeout=60)
        r = sandbox.run(["--import", path], display=False, timeout=120)
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ""))
        return sandbox, r.stdout.decode().splitlines()

    def test_with_scheduling_on_the_answers_are_replayed_as_the_quiz_would_have_scheduled_them(self):
        sandbox, out = self.import_deck(True)
        self.assertEqual(out, ["Imported 4 cards: 2 new, 2 already there (0 got a picture). 0 notes skipped.",
                               "Fields taken by their names: Japanese: Expression → Word, Reading → Reading, "
                               "Meaning → Meaning, Picture → Picture.",
                               "The review history of 2 cards came along."])
        self.assertEqual(sandbox.query("SELECT id, hieroglyph FROM cards ORDER BY id"),
                         [(1, "猫"), (2, "水"), (3, "日本語"), (4, "犬")])
        # The same cards answered by the quiz's own scheduler, one answer at a time.
        expected = Sandbox()
        self.addCleanup(expected.cleanup)
        expected.prepare_store(CARDS + [("日本語", "にほんご", "Japanese", 1, None), ("犬", "いぬ", "dog", 1, None)])
        for review in [OWN_REVIEW] + REPLAYED:
            self.review(expected, *review)
        for query in HISTORY_TABLES:
            self.assertEqual(sandbox.query(query), expected.query(query), query)
        # Mature cards are not asked as new: 水 was last answered Easy, days before it is due again.
        [(state, due)] = sandbox.query("SELECT state, due FROM schedule WHERE card_id = 2")
        self.assertEqual(state, 2)
        self.assertGreater(due, T0 + 12 * DAY)

    def test_with_scheduling_off_the_history_is_ignored(self):
        sandbox, out = self.import_deck(False)
        self.assertEqual(out, ["Imported 4 cards: 2 new, 2 already there (0 got a picture). 0 notes skipped.",
                               "Fields taken by their names: Japanese: Expression → Word, Reading → Reading, "
                               "Meaning → Meaning, Picture → Picture."])
        self.assertEqual(sandbox.query(HISTORY_TABLES[0]), [sandbox.query(HISTORY_TABLES[0])[0]])
        self.assertEqual([row[0] for row in sandbox.query(HISTORY_TABLES[1])], [1], "only the learner's own answer")


if __name__ == "__main__":
    unittest.main()
