"""Cards in and out from the command line, as a script runs it: --import and --export without a
window, the summary on standard output and status 0, or the reason on standard error and
status 1 with the store untouched; a file of 1 GB read in bounded memory."""

import os
import resource
import shutil
import subprocess
import unittest

from kf_harness import BINARY, ProgramTest, Sandbox, some_png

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
        self.assertEqual(lines[-2:], ['猫\tねこ\tcat\t<img src="cards-pictures/cat.png">\tlearning', "水\tみず\twater\t\t"])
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
            ("cards.pdf", 'Unknown card file format ".pdf" of cards.pdf: use .tsv, .txt, .csv or .cards.'),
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


if __name__ == "__main__":
    unittest.main()
