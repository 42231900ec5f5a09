#!/usr/bin/python3
"""Crash consistency: the real program, and the card editor's storing step in a real process of
its own, killed with SIGKILL at random moments. After every kill the card store and the image
store must be in a state that some whole run of the interrupted step would leave: nothing of it
or all of it; the start-up backup must have left the store as it was and no partial copy under
a backup's name. The next run must then finish the work.

Run as `crash_test.py ImportKillTest`, `crash_test.py PictureKillTest` or `crash_test.py
BackupKillTest`. Each kill test prints "kill points: N tried, N failed", which tools/test adds
up. KF_KILL_SEED repeats a run's moments.
"""

import hashlib
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import time
import unittest

from kf_harness import BINARY, Sandbox

STORE_TOOL = os.environ.get("KF_STORE_IMAGE_TOOL", "")
POINTS = 20
BACKUP_NAME = re.compile(r"^db-\d{8}-\d{6}\.sqlite$")


def seed():
    value = int(os.environ.get("KF_KILL_SEED", "0")) or random.SystemRandom().randrange(1, 2**31)
    print("seed %d (KF_KILL_SEED=%d repeats these moments)" % (value, value), flush=True)
    return value


def moments(duration, rng):
    """One moment in each twentieth of a span a quarter longer than an uninterrupted run, so that
    every phase (start-up, reading, writing, committing, ending) is hit whatever the machine's
    speed; a moment after the end slides back into the last phase (see kill_somewhere)."""
    span = duration * 1.25
    return [span * (k + rng.random()) / POINTS for k in range(POINTS)]


def typical_duration(run, times=3):
    """The median of a few uninterrupted runs: the first one often pays for a cold cache."""
    return sorted(run() for _ in range(times))[times // 2]


def without_display(env):
    return {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def kill_at(command, cwd, env, moment):
    """Starts the command and kills it `moment` seconds later. True if it was still running."""
    started = time.monotonic()
    p = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while time.monotonic() - started < moment and p.poll() is None:
        time.sleep(min(0.002, max(0.0, moment - (time.monotonic() - started))))
    alive = p.poll() is None
    if alive:
        p.send_signal(signal.SIGKILL)
    p.wait()
    return alive


def kill_somewhere(command, cwd, env, moment, reset):
    """Kills a run at the moment or, when the run ends before it, at ever earlier moments, each on
    a fresh start (`reset`). Gives the moment of the kill."""
    for _ in range(60):
        reset()
        if kill_at(command, cwd, env, moment):
            return moment
        moment *= 0.95
    raise AssertionError("the run always ended before it could be killed")


def integrity(database):
    with sqlite3.connect(database) as db:
        return db.execute("PRAGMA integrity_check").fetchall()


def all_cards(database):
    with sqlite3.connect(database) as db:
        return db.execute("SELECT * FROM cards ORDER BY id").fetchall()


def sidecars(database):
    return [database + suffix for suffix in ("-journal", "-wal", "-shm")]


def copy_store(database, folder):
    """The database with its journal, as the killed process left them, checked apart so that the
    original keeps its hot journal for the program itself to roll back."""
    copy = os.path.join(folder, "db.sqlite")
    for path in [database] + sidecars(database):
        target = copy + path[len(database):]
        if os.path.exists(path):
            shutil.copyfile(path, target)
        elif os.path.exists(target):
            os.unlink(target)
    return copy


def dictionary_text(lines):
    """`lines` lines, about one in twenty repeating an earlier word; the first thousand words are
    also cards of the prepared store."""
    rng = random.Random(lines)
    out = []
    for i in range(lines):
        word = i if i < 1000 or rng.random() > 0.05 else rng.randrange(i)
        out.append("(語%d)[ご%d]{word %d}\n" % (word, word, i))
    return "".join(out)


class ImportKillTest(unittest.TestCase):
    LINES = 200_000

    def setUp(self):
        if not BINARY:
            self.skipTest("KF_BINARY is not set")
        self.sandbox = Sandbox(dictionary=dictionary_text(self.LINES))
        self.env = without_display(self.sandbox.env)
        self.scratch = tempfile.mkdtemp(prefix="kf-kill-")

    def tearDown(self):
        self.sandbox.cleanup()
        shutil.rmtree(self.scratch)

    def run_to_end(self):
        started = time.monotonic()
        r = subprocess.run([BINARY], cwd=self.sandbox.work, env=self.env, capture_output=True, timeout=300)
        elapsed = time.monotonic() - started
        # Without a display the run ends where the toolkit starts, after the import.
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(b"cannot open display", r.stderr)
        return elapsed

    def test_the_store_holds_the_old_cards_or_the_whole_import(self):
        rng = random.Random(seed())
        # A store that already has cards, some of them dictionary words with their own values.
        cards = [("語%d" % i, "よみ%d" % i, "own %d" % i, i % 2, "%064x.png" % i) for i in range(500)]
        cards += [("既%d" % i, "き%d" % i, "kept %d" % i, 1, None) for i in range(1500)]
        self.sandbox.write_dictionary("")
        self.sandbox.prepare_store(cards)
        self.sandbox.write_dictionary(dictionary_text(self.LINES))
        template = os.path.join(self.scratch, "template.sqlite")
        shutil.copyfile(self.sandbox.database, template)
        before = all_cards(template)
        self.assertEqual(len(before), 2000)

        def reset():
            for path in sidecars(self.sandbox.database):
                if os.path.exists(path):
                    os.unlink(path)
            shutil.copyfile(template, self.sandbox.database)

        def timed_run():
            reset()
            return self.run_to_end()

        duration = typical_duration(timed_run)
        after = all_cards(self.sandbox.database)
        self.assertGreater(len(after), 150_000)
        self.assertEqual(after[:2000], before, "the import changed a card it should have left alone")

        failures = []
        outcomes = {"old cards": 0, "whole import": 0, "hot journal": 0}
        for point, moment in enumerate(moments(duration, rng)):
            moment = kill_somewhere([BINARY], self.sandbox.work, self.env, moment, reset)
            where = "kill point %d at %.3f s" % (point, moment)
            journal = self.sandbox.database + "-journal"
            if os.path.exists(journal) and os.path.getsize(journal) > 0:
                outcomes["hot journal"] += 1

            copy = copy_store(self.sandbox.database, self.scratch)
            check = integrity(copy)
            cards_now = all_cards(copy)
            if check != [("ok",)]:
                failures.append("%s: integrity_check says %r" % (where, check))
            if cards_now == before:
                outcomes["old cards"] += 1
            elif cards_now == after:
                outcomes["whole import"] += 1
            else:
                failures.append("%s: %d cards, neither the %d before nor the %d after the import"
                                % (where, len(cards_now), len(before), len(after)))

            # The next start rolls back what was left, by itself, and imports everything.
            self.run_to_end()
            if integrity(self.sandbox.database) != [("ok",)] or all_cards(self.sandbox.database) != after:
                failures.append("%s: the next start did not complete the import" % where)

        print("import of %d lines, uninterrupted %.2f s; %s" % (
            self.LINES, duration, ", ".join("%s: %d" % kv for kv in outcomes.items())))
        print("kill points: %d tried, %d failed" % (POINTS, len(failures)), flush=True)
        self.assertEqual(failures, [])


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


class PictureKillTest(unittest.TestCase):
    """A picture large enough that copying it takes a good part of a second."""
    SIZE = 256 << 20
    WORD = "絵"

    def setUp(self):
        if not STORE_TOOL:
            self.skipTest("KF_STORE_IMAGE_TOOL is not set")
        self.sandbox = Sandbox(dictionary="")
        self.env = without_display(self.sandbox.env)

    def tearDown(self):
        self.sandbox.cleanup()

    def store(self, source, word):
        r = subprocess.run([STORE_TOOL, source, word], cwd=self.sandbox.work, env=self.env,
                           capture_output=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.decode().strip()

    def test_no_picture_is_ever_named_or_stored_incomplete(self):
        rng = random.Random(seed())
        self.sandbox.prepare_store([(self.WORD, "え", "picture", 0, None), ("犬", "いぬ", "dog", 0, None)])

        # A picture stored before the kills, which must stay whole through all of them.
        small = os.path.join(self.sandbox.root, "dog.png")
        with open(small, "wb") as f:
            f.write(rng.randbytes(100_000))
        small_name = self.store(small, "犬")
        self.assertEqual(small_name, sha256_of(small) + ".png")

        big = os.path.join(self.sandbox.root, "big.png")
        with open(big, "wb") as f:
            for _ in range(self.SIZE >> 22):
                f.write(rng.randbytes(1 << 22))
        big_name = sha256_of(big) + ".png"
        images = self.sandbox.images
        complete = {small_name: sha256_of(small), big_name: big_name[:64]}

        def forget_the_big_picture():
            stored = os.path.join(images, big_name)
            if os.path.exists(stored):
                os.unlink(stored)
            self.sandbox.execute("UPDATE cards SET imagename = NULL, is_learning = 0 WHERE hieroglyph = ?",
                                 (self.WORD,))

        def timed_store():
            forget_the_big_picture()
            started = time.monotonic()
            self.assertEqual(self.store(big, self.WORD), big_name)
            return time.monotonic() - started

        duration = typical_duration(timed_store)

        failures = []
        outcomes = {"no picture": 0, "picture named": 0, "stored, not yet named": 0, "temporaries left": 0}
        def reset(point):
            # Half the kills store a new copy; the others replace one if the run before had stored it.
            if point % 2 == 0:
                forget_the_big_picture()
            for name in os.listdir(images):
                if name.startswith("."):
                    os.unlink(os.path.join(images, name))  # from a try that ended before its kill

        for point, moment in enumerate(moments(duration, rng)):
            moment = kill_somewhere([STORE_TOOL, big, self.WORD], self.sandbox.work, self.env, moment,
                                    lambda: reset(point))
            where = "kill point %d at %.3f s" % (point, moment)

            for name in sorted(os.listdir(images)):
                path = os.path.join(images, name)
                if name.startswith("."):
                    # Written unnamed, a copy gets a hidden name only once it is whole, for the
                    # instant before it replaces a stored one: never a part of a picture.
                    outcomes["temporaries left"] += 1
                    if os.path.getsize(path) != self.SIZE or sha256_of(path) != big_name[:64]:
                        failures.append("%s: a part of the picture is left in %s (%d bytes)"
                                        % (where, name, os.path.getsize(path)))
                    os.unlink(path)
                elif name not in complete:
                    failures.append("%s: unexpected file %s" % (where, name))
                elif os.path.getsize(path) != os.path.getsize(small if name == small_name else big):
                    failures.append("%s: %s holds %d bytes" % (where, name, os.path.getsize(path)))
                elif sha256_of(path) != complete[name]:
                    failures.append("%s: %s holds other bytes" % (where, name))

            check = integrity(self.sandbox.database)
            if check != [("ok",)]:
                failures.append("%s: integrity_check says %r" % (where, check))
            named = dict(self.sandbox.query("SELECT hieroglyph, imagename FROM cards"))
            if named.get("犬") != small_name:
                failures.append("%s: the other card lost its picture: %r" % (where, named.get("犬")))
            if not os.path.exists(os.path.join(images, small_name)):
                failures.append("%s: the other card's picture is gone" % where)
            name = named.get(self.WORD)
            if name is None:
                outcomes["stored, not yet named" if os.path.exists(os.path.join(images, big_name))
                         else "no picture"] += 1
            elif name != big_name or not os.path.exists(os.path.join(images, name)):
                failures.append("%s: the card names %r, which is not stored" % (where, name))
            else:
                outcomes["picture named"] += 1

        # After all that, storing it once more gives the card its whole picture.
        self.assertEqual(self.store(big, self.WORD), big_name)
        self.assertEqual(sha256_of(os.path.join(images, big_name)), big_name[:64])
        self.assertEqual(self.sandbox.query("SELECT imagename, is_learning FROM cards WHERE hieroglyph = ?",
                                            (self.WORD,)), [(big_name, 1)])

        print("copy of %d MiB, uninterrupted %.2f s; %s" % (
            self.SIZE >> 20, duration, ", ".join("%s: %d" % kv for kv in outcomes.items())))
        print("kill points: %d tried, %d failed" % (POINTS, len(failures)), flush=True)
        self.assertEqual(failures, [])


class BackupKillTest(unittest.TestCase):
    """The start-up backup of a large store, killed while it is written."""
    CARDS = 200_000

    def setUp(self):
        if not BINARY:
            self.skipTest("KF_BINARY is not set")
        self.sandbox = Sandbox(dictionary="")
        self.env = without_display(self.sandbox.env)
        self.folder = os.path.join(self.sandbox.data_home, "backups")
        self.sandbox.prepare_store([("語%d" % i, "ご%d" % i, "word %d" % i, i % 3 == 0,
                                     "%064x.png" % i if i % 7 == 0 else None) for i in range(self.CARDS)])
        self.store_digest = sha256_of(self.sandbox.database)
        self.cards = all_cards(self.sandbox.database)

    def tearDown(self):
        self.sandbox.cleanup()

    def reset(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_to_end(self):
        started = time.monotonic()
        r = subprocess.run([BINARY], cwd=self.sandbox.work, env=self.env, capture_output=True, timeout=300)
        elapsed = time.monotonic() - started
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(b"cannot open display", r.stderr)
        self.assertEqual(r.stdout, b"", "no notice: the backup did not fail")
        return elapsed

    def folder_names(self):
        return sorted(os.listdir(self.folder)) if os.path.isdir(self.folder) else []

    def backups(self):
        return [n for n in self.folder_names() if BACKUP_NAME.match(n)]

    def bad_backups(self):
        """Each file under a final name that fails integrity_check or lacks a card, with why."""
        found = []
        for name in self.backups():
            path = os.path.join(self.folder, name)
            check = integrity(path)
            if check != [("ok",)]:
                found.append("%s: integrity_check says %r" % (name, check[:3]))
            elif all_cards(path) != self.cards:
                found.append("%s: holds other cards than the store" % name)
        return found

    def store_changes(self):
        changes = []
        if sha256_of(self.sandbox.database) != self.store_digest:
            changes.append("db.sqlite was written")
        changes += ["%s left" % os.path.basename(p) for p in sidecars(self.sandbox.database)
                    if os.path.exists(p) and os.path.getsize(p) > 0]
        return changes

    def test_no_partial_backup_under_a_final_name_and_the_store_untouched(self):
        rng = random.Random(seed())

        def timed_run():
            self.reset()
            return self.run_to_end()

        duration = typical_duration(timed_run)
        self.assertEqual(len(self.backups()), 1)
        self.assertEqual(self.bad_backups(), [])

        failures = []
        outcomes = {"no backup yet": 0, "temporary left": 0, "backup named": 0}
        for point, moment in enumerate(moments(duration, rng)):
            moment = kill_somewhere([BINARY], self.sandbox.work, self.env, moment, self.reset)
            where = "kill point %d at %.3f s" % (point, moment)
            failures += ["%s: %s" % (where, change) for change in self.store_changes()]
            failures += ["%s: %s" % (where, bad) for bad in self.bad_backups()]
            if self.backups():
                outcomes["backup named"] += 1
            elif self.folder_names():
                outcomes["temporary left"] += 1
            else:
                outcomes["no backup yet"] += 1

            # The next start makes the backup the killed one did not, and clears what it left.
            self.run_to_end()
            names = self.folder_names()
            if len(names) != 1 or not BACKUP_NAME.match(names[0]) or self.bad_backups():
                failures.append("%s: the next start left %r" % (where, names))

        print("backup of %d cards, uninterrupted start %.2f s; %s" % (
            self.CARDS, duration, ", ".join("%s: %d" % kv for kv in outcomes.items())))
        print("kill points: %d tried, %d failed" % (POINTS, len(failures)), flush=True)
        self.assertEqual(failures, [])

    def test_two_starts_at_once_write_one_backup(self):
        """The second starts while the first copies, and gets the store's lock when the clock has
        passed into the next second: it must take the first's backup for the day's, not name one
        of its own a second younger. (Whether the second waits at the lock that long depends on
        the machine: on a slow one, the two may simply meet in the same second, and the final
        rename decides.)"""
        def due_run():
            self.reset()
            return self.run_to_end()

        due = typical_duration(due_run)
        not_due = typical_duration(self.run_to_end)
        copying = max(0.01, due - not_due)
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                self.reset()
                # The first names its backup half a copy before a second ends.
                time.sleep(1 - (time.time() + 0.005 + copying / 2) % 1)
                first = subprocess.Popen([BINARY], cwd=self.sandbox.work, env=self.env,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                time.sleep(0.01)
                second = subprocess.Popen([BINARY], cwd=self.sandbox.work, env=self.env,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                # How each run ends after the backup is the toolkit's affair: the two may meet on
                # the session bus, as any two launches do.
                for out, err in (first.communicate(timeout=120), second.communicate(timeout=120)):
                    self.assertEqual(out, b"", err)
                self.assertEqual(len(self.folder_names()), 1, self.folder_names())
                self.assertEqual(self.bad_backups(), [])
                self.assertEqual(self.store_changes(), [])

if __name__ == "__main__":
    unittest.main(verbosity=2)
