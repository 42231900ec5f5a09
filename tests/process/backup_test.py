"""The daily backup as the real program makes it at start-up: one on the first start with cards,
none again within twenty hours, none of an empty store, and a backups folder that cannot take
one gives a notice while the start goes on to the menu."""

import ctypes
import os
import re
import sqlite3
import unittest

from kf_harness import ProgramTest

NOTICE = "Could not back up the card database: "
BACKUP_NAME = re.compile(r"^db-\d{8}-\d{6}\.sqlite$")
CARDS = [("猫", "ねこ", "cat", 1, "a" * 64 + ".png"), ("頭", "あたま", "head", 0, None)]


def rows(database):
    with sqlite3.connect(database) as db:
        return db.execute("SELECT * FROM cards ORDER BY id").fetchall()


def without_write_override():
    """Runs in the child before exec: drops the capabilities that let root write into any folder
    (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) from the bounding set, so that a read-only folder is
    read-only for the program whoever runs the tests. Same user, so display and bus still serve it."""
    libc = ctypes.CDLL(None, use_errno=True)
    pr_capbset_drop = 24
    for capability in (1, 2):
        if libc.prctl(pr_capbset_drop, capability, 0, 0, 0) != 0:
            raise OSError(ctypes.get_errno(), "prctl(PR_CAPBSET_DROP)")


class BackupAtStart(ProgramTest):
    def setUp(self):
        super().setUp()
        self.folder = os.path.join(self.sandbox.data_home, "backups")
        self.sandbox.write_dictionary("")

    def names(self):
        return sorted(os.listdir(self.folder)) if os.path.isdir(self.folder) else []

    def run_headless(self):
        """Without a display the run ends where the toolkit starts, after the backup and import."""
        r = self.sandbox.run(display=False)
        self.assertIn(b"cannot open display", r.stderr)
        return r.stdout.decode()

    def test_one_backup_a_day_holding_the_cards_and_none_of_an_empty_store(self):
        self.assertEqual(self.run_headless(), "")
        self.assertEqual(self.names(), [], "an empty store gets no backup")

        self.sandbox.prepare_store(CARDS)
        self.assertEqual(self.run_headless(), "")
        [first] = self.names()
        self.assertRegex(first, BACKUP_NAME)
        self.assertEqual(rows(os.path.join(self.folder, first)), rows(self.sandbox.database))

        self.sandbox.execute("UPDATE cards SET is_learning = 1")
        self.assertEqual(self.run_headless(), "")
        self.assertEqual(self.names(), [first], "a second start on the same day writes none")

        # The same backup made a day earlier: the next start makes today's.
        older = "db-20000101-000000.sqlite"
        os.rename(os.path.join(self.folder, first), os.path.join(self.folder, older))
        self.assertEqual(self.run_headless(), "")
        [newer] = [n for n in self.names() if n != older]
        self.assertEqual(self.names(), sorted([older, newer]))
        self.assertEqual(rows(os.path.join(self.folder, newer)), rows(self.sandbox.database))
        self.assertNotEqual(rows(os.path.join(self.folder, older)), rows(self.sandbox.database))

    def test_a_folder_that_cannot_take_a_backup_gives_a_notice_and_the_menu(self):
        self.need_display()
        self.sandbox.prepare_store(CARDS)
        before = rows(self.sandbox.database)

        def read_only():
            os.makedirs(self.folder)
            os.chmod(self.folder, 0o555)

        def a_file():
            os.chmod(self.folder, 0o755)
            os.rmdir(self.folder)
            with open(self.folder, "w") as f:
                f.write("not a folder")

        for what, prepare, cause in (("read-only folder", read_only, "Permission denied"),
                                     ("a file in its place", a_file, "Not a directory")):
            with self.subTest(what):
                prepare()
                p = self.start(preexec=without_write_override)
                p.window("Menu")
                self.assertEqual(p.stdout, NOTICE + self.folder + ": " + cause + "\n")
                self.assertEqual(p.stop(), 0)
                self.assertEqual(rows(self.sandbox.database), before)
        with open(self.folder) as f:
            self.assertEqual(f.read(), "not a folder")


if __name__ == "__main__":
    unittest.main(verbosity=2)
