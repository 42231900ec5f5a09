"""Start-up of the real program: every fatal end with its message and status, the store left as
it was, the dictionary notices, a locked store, a second launch."""

import os
import sqlite3
import subprocess
import threading
import time
import unittest

from kf_harness import ProgramTest, Sandbox, wait_for

NOT_FOUND = "No dictionary file found. Assuming it's empty. Perhaps, you want to download it from my git? "
DENIED = "Permission denied while was trying to access the dictionary.txt file. Assuming it's empty"
UNEXPECTED = "Unexpected error. Can't load dictionary. Assuming it's empty"


class FatalStartUp(ProgramTest):
    """Ends before any window: no display is needed."""

    def run_fatal(self, env=None, home=None):
        e = dict(env or {})
        if home is not None:
            e["HOME"] = home
        r = self.sandbox.run(env=e, display=False)
        self.assertEqual(r.returncode, 1, r.stderr)
        return r.stderr.decode("utf-8", "replace")

    def test_home_absent_or_not_utf8(self):
        env = {k: v for k, v in self.sandbox.env.items() if k != "HOME"}
        r = subprocess.run([os.environ["KF_BINARY"]], cwd=self.sandbox.work, env=env, capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith(b"No HOME directory: "), r.stderr)

        env = {os.fsencode(k): os.fsencode(v) for k, v in env.items()}
        env[b"HOME"] = os.fsencode(self.sandbox.home) + b"/\xff"
        r = subprocess.run([os.environ["KF_BINARY"]], cwd=self.sandbox.work, env=env, capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith(b"No HOME directory: "), r.stderr)

    def test_data_home_that_cannot_be_created(self):
        blocker = os.path.join(self.sandbox.root, "file")
        open(blocker, "w").close()
        home = os.path.join(blocker, "home")
        err = self.run_fatal(home=home)
        self.assertEqual(err, "Could not create app home folder: %s/.config/kotoba-flashdeck\n" % home)

    def test_a_file_in_place_of_the_data_home_fails_at_the_database(self):
        os.makedirs(os.path.join(self.sandbox.home, ".config"))
        open(self.sandbox.data_home, "w").close()
        err = self.run_fatal()
        self.assertIn("unable to open database file", err)
        self.assertNotIn("Could not create app home folder", err)

    def test_a_file_that_is_not_a_database(self):
        os.makedirs(self.sandbox.data_home)
        with open(self.sandbox.database, "wb") as f:
            f.write(b"not a database at all" * 100)
        err = self.run_fatal()
        self.assertIn("file is not a database", err)
        with open(self.sandbox.database, "rb") as f:
            self.assertEqual(f.read(), b"not a database at all" * 100)

    def test_parse_failures_name_the_line_and_bracket_and_leave_the_store(self):
        self.sandbox.prepare_store([("水", "みず", "water", 1, "w.png")])
        before = self.sandbox.query("SELECT * FROM cards")
        cases = [
            ("(a)[b]{c}\n(d)[e]{f}\n\n\n(g)[h]}\n", "Failed to parse ./dictionary.txt on line 4. Cannot find '{'.\n"),
            ("(a)[b]{c}\r\n\r\n", "Failed to parse ./dictionary.txt on line 1. Cannot find '('.\n"),
            ("(a)[b]{c}\n)x(\n", "Failed to parse ./dictionary.txt on line 1. Cannot find ')'.\n"),
            ("(new)[b]{c}\n(a)[b]{", "Failed to parse ./dictionary.txt on line 1. Cannot find '}'.\n"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                self.sandbox.write_dictionary(text, mode="w")
                self.assertEqual(self.run_fatal(), message)
                self.assertEqual(self.sandbox.query("SELECT * FROM cards"), before)

    def test_a_locked_store_that_stays_locked_fails_with_the_database_message(self):
        self.sandbox.prepare_store([])
        holder = sqlite3.connect(self.sandbox.database, isolation_level=None)
        holder.execute("BEGIN EXCLUSIVE")
        try:
            started = time.monotonic()
            err = self.run_fatal()
            waited = time.monotonic() - started
        finally:
            holder.execute("ROLLBACK")
            holder.close()
        self.assertIn("database is locked", err)
        self.assertGreater(waited, 4.5, "waits the busy timeout first")


    def test_unreadable_dictionary_is_only_a_notice(self):
        # Root reads anything, so the program runs as an unprivileged user for this case. Without
        # a display it then stops where the toolkit starts, which shows that start-up went on.
        for d in (self.sandbox.root, self.sandbox.home, self.sandbox.work):
            os.chmod(d, 0o777)
        path = self.sandbox.write_dictionary("(a)[b]{c}\n")
        os.chmod(path, 0)
        command = [os.environ["KF_BINARY"]]
        if os.geteuid() == 0:
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
        env = {k: v for k, v in self.sandbox.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        r = subprocess.run(command, cwd=self.sandbox.work, env=env, capture_output=True, timeout=30)
        self.assertEqual(r.stdout.decode(), DENIED + "\n")
        self.assertIn(b"cannot open display", r.stderr)
        self.assertEqual(self.sandbox.query("SELECT count(*) FROM cards"), [(0,)])


class StartUpThatGoesOn(ProgramTest):
    """Start-up that reaches the menu: needs the display tools/test provides."""

    def setUp(self):
        super().setUp()
        self.need_display()

    def start_to_menu(self, **kw):
        p = self.start(**kw)
        try:
            p.window("Menu")
        except AssertionError:
            # Left running, it would take the activation of the next case's start.
            p.stop()
            raise
        return p

    def test_dictionary_notices_and_the_menu_still_shows(self):
        latin1 = os.path.join(self.sandbox.work, "dictionary.txt")
        cases = [
            ("missing", lambda: None, NOT_FOUND),
            ("not UTF-8", lambda: open(latin1, "wb").write(b"(caf\xe9)[x]{y}\n"), UNEXPECTED),
            ("a folder", lambda: (os.remove(latin1), os.mkdir(latin1)), UNEXPECTED),
            # Opening either would block or never end if the file were read like a regular one.
            ("a FIFO without a writer", lambda: (os.rmdir(latin1), os.mkfifo(latin1)), UNEXPECTED),
            ("a device through a symbolic link", lambda: (os.remove(latin1), os.symlink("/dev/zero", latin1)),
             UNEXPECTED),
        ]
        for what, prepare, message in cases:
            with self.subTest(what):
                prepare()
                started = time.monotonic()
                p = self.start_to_menu()
                self.assertLess(time.monotonic() - started, 10)
                self.assertTrue(p.stdout.startswith(message), p.stdout)
                self.assertEqual(p.stop(), 0)
        self.assertEqual(self.sandbox.query("SELECT count(*) FROM cards"), [(0,)])

    def test_import_then_menu_and_a_lock_of_two_seconds_is_waited_for(self):
        # Another program in the middle of writing a card, which it commits two seconds later.
        # An exclusive lock blocks reading too; an immediate one lets a reader in and then refuses
        # it the write lock at once, so an import that read the known words before its first
        # insert would fail there instead of waiting.
        for lock in ("EXCLUSIVE", "IMMEDIATE"):
            with self.subTest(lock=lock):
                for left in (self.sandbox.database, os.path.join(self.sandbox.work, "dictionary.txt")):
                    if os.path.exists(left):
                        os.remove(left)  # the earlier round's
                self.sandbox.prepare_store([("水", "すい", "aqua", 1, "w.png")])
                self.sandbox.write_dictionary("(水)[みず]{water}\n(犬)[いぬ]{dog}\n(犬)[けん]{hound}\n")
                holder = sqlite3.connect(self.sandbox.database, isolation_level=None, check_same_thread=False)
                holder.execute("BEGIN " + lock)
                holder.execute("INSERT INTO cards (hieroglyph, reading, translation) VALUES ('鳥', 'とり', 'bird')")
                committer = threading.Timer(2.0, lambda: (holder.execute("COMMIT"), holder.close()))
                committer.start()
                started = time.monotonic()
                p = self.start()
                try:
                    p.window("Menu", timeout=20)
                finally:
                    committer.join()
                self.assertGreater(time.monotonic() - started, 1.9, "the lock was waited for")
                self.assertEqual(self.sandbox.query("SELECT hieroglyph, reading, translation, is_learning, imagename "
                                                    "FROM cards ORDER BY id"),
                                 [("水", "すい", "aqua", 1, "w.png"), ("鳥", "とり", "bird", 0, None),
                                  ("犬", "いぬ", "dog;hound", 0, None)])
                self.assertEqual(p.showing_windows(), ["Menu"])
                self.assertEqual(p.stop(), 0)

    def test_second_launch_imports_then_hands_over_and_ends_with_status_0(self):
        first = self.start_to_menu()
        self.sandbox.write_dictionary("(猫)[ねこ]{cat}\n")
        started = time.monotonic()
        second = self.sandbox.run(timeout=20)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertLess(time.monotonic() - started, 10)
        self.assertEqual(self.sandbox.query("SELECT hieroglyph FROM cards"), [("猫",)])
        wait_for(lambda: [w.name for w in first.windows()].count("Menu") == 2, what="a second menu")
        self.assertEqual(first.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
