"""A dictionary of 50 MB on one line, read whole at start-up: with all three fields it becomes one
card with a huge translation, quickly and in bounded memory; lacking a bracket it ends with the
parse message before the store is touched. Nothing is written outside the data home."""

import os
import signal
import subprocess
import sys
import time
import unittest

import kf_harness as h
import kf_tree

SIZE = 50 * 1000 * 1000
# Generous guards against a runaway, not measures: here the import takes about 0.3 s and twice
# the file's size in memory, a failed parse 0.1 s.
MEMORY_LIMIT_KB = 1024 * 1024
TIME_LIMIT = 60
# Runs the program from a small process of its own and prints its exit status and peak memory:
# a process started straight from this one would count this one's memory as its own.
MEASURE = """
import os, sys
pid = os.fork()
if pid == 0:
    os.execv(os.environ["KF_MEASURED"], [os.environ["KF_MEASURED"]])
_, status, usage = os.wait4(pid, 0)
print(os.waitstatus_to_exitcode(status), usage.ru_maxrss)
"""
TABLE = "SELECT id, imagename, hieroglyph, reading, translation, is_learning FROM cards ORDER BY id"


class HugeDictionaryLine(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.sandbox.prepare_store([("水", "みず", "water", 1, "w.png")])

    def run_to_the_display(self):
        """Runs start-up to where the toolkit finds no display, after the import: the exit
        status, standard error and the peak resident memory in KiB."""
        env = {k: v for k, v in self.sandbox.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["KF_MEASURED"] = h.BINARY
        started = time.monotonic()
        # A session of its own, so that a hung program is ended with the process measuring it.
        measure = subprocess.Popen([sys.executable, "-c", MEASURE], cwd=self.sandbox.work, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        try:
            out, err = measure.communicate(timeout=TIME_LIMIT)
        except subprocess.TimeoutExpired:
            os.killpg(measure.pid, signal.SIGKILL)
            measure.communicate()
            self.fail("start-up did not end within %d s" % TIME_LIMIT)
        seconds = time.monotonic() - started
        code, peak = (int(n) for n in out.split())
        print("%d bytes of dictionary: %.2f s, peak resident memory %d MiB"
              % (os.path.getsize(os.path.join(self.sandbox.work, "dictionary.txt")), seconds, peak // 1024),
              file=sys.stderr)
        return code, err.decode("utf-8", "replace"), peak

    def test_a_line_with_a_50_mb_translation_becomes_one_card(self):
        piece, count = "みず;", SIZE // 7  # 7 bytes a piece, valid UTF-8 throughout
        self.sandbox.write_dictionary("(長)[なが]{" + piece * count + "}\n(猫)[ねこ]{cat}\n")
        tree = kf_tree.outside_data_home(self.sandbox)

        code, err, peak = self.run_to_the_display()
        self.assertEqual(code, 1)
        self.assertIn("cannot open display", err, "start-up went on past the import")
        self.assertLess(peak, MEMORY_LIMIT_KB)
        self.assertEqual(self.sandbox.query("SELECT hieroglyph, reading, length (translation), is_learning, imagename "
                                            "FROM cards ORDER BY id"),
                         [("水", "みず", 5, 1, "w.png"), ("長", "なが", len(piece) * count, 0, None),
                          ("猫", "ねこ", 3, 0, None)])
        self.assertEqual(self.sandbox.query("SELECT translation FROM cards WHERE hieroglyph = '長'"), [(piece * count,)])
        self.assertEqual(kf_tree.changes(tree, kf_tree.outside_data_home(self.sandbox)), [])

        # With a display the program starts to its menu as ever; the import finds the words stored.
        if h.has_display():
            p = self.start()
            p.window("Menu", timeout=TIME_LIMIT)
            self.assertEqual(p.stop(), 0)
            self.assertEqual(self.sandbox.query("SELECT count (*) FROM cards"), [(3,)])

    def test_a_50_mb_line_lacking_a_bracket_ends_with_the_parse_message(self):
        table = self.sandbox.query(TABLE)
        cases = [
            # (what, the text, the line, the bracket reported)
            ("no closing brace", "(長)[なが]{" + "x" * SIZE + "\n", 0, "}"),
            ("no bracket at all", "x" * SIZE, 0, "("),
            ("closing brackets only, on the second line", "(猫)[ねこ]{cat}\n" + "]" * SIZE + "\n", 1, "("),
        ]
        for what, text, line, bracket in cases:
            with self.subTest(what):
                self.sandbox.write_dictionary(text)
                tree = kf_tree.outside_data_home(self.sandbox)
                code, err, _ = self.run_to_the_display()
                self.assertEqual(code, 1)
                self.assertEqual(err, "Failed to parse ./dictionary.txt on line %d. Cannot find '%s'.\n" % (line, bracket))
                self.assertEqual(self.sandbox.query(TABLE), table)
                self.assertEqual(kf_tree.changes(tree, kf_tree.outside_data_home(self.sandbox)), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
