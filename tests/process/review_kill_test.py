#!/usr/bin/python3
"""Crash consistency of the scheduled card quiz's answers: a process answering cards of a store
as the quiz does (kf-review-card --loop, each answer a schedule and a row of the review log),
killed with SIGKILL at random moments. After every kill, with the journal it left rolled back,
the store must hold both parts of every answer or neither: each card's review count in its
schedule equals its rows in the log, and the store is sound. And a process answering and taking
each answer back (kf-review-card --undo-loop), killed alike, must leave the store exactly as it
was before an answer, or exactly as that one answer left it: never an undo half done.

Prints "kill points: N tried, N failed", which tools/test adds up. KF_KILL_SEED repeats a run's
moments.
"""

import os
import random
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import time
import unittest

from kf_harness import BINARY, Sandbox

REVIEW_TOOL = os.environ.get("KF_REVIEW_CARD", "")
POINTS = 25
# The scheduler's tables as a store made before cards were asked both ways has them.
TABLES_BEFORE_DIRECTIONS = """
CREATE TABLE schedule (card_id INTEGER PRIMARY KEY, state INTEGER NOT NULL, step INTEGER NOT NULL,
    due INTEGER NOT NULL, stability REAL NOT NULL, difficulty REAL NOT NULL, scheduled_days INTEGER NOT NULL,
    reps INTEGER NOT NULL, lapses INTEGER NOT NULL, last_review INTEGER NOT NULL);
CREATE INDEX schedule_due ON schedule (due);
CREATE TABLE review_log (id INTEGER PRIMARY KEY, card_id INTEGER NOT NULL, reviewed_at INTEGER NOT NULL,
    rating INTEGER NOT NULL, state_before INTEGER NOT NULL, elapsed_days INTEGER NOT NULL,
    scheduled_days INTEGER NOT NULL, stability REAL NOT NULL, difficulty REAL NOT NULL);
CREATE INDEX review_log_time ON review_log (reviewed_at);
CREATE INDEX review_log_card ON review_log (card_id);
CREATE INDEX review_log_first ON review_log (state_before, reviewed_at);
CREATE TRIGGER schedule_follows_card AFTER DELETE ON cards BEGIN
    DELETE FROM schedule WHERE card_id = OLD.id; DELETE FROM review_log WHERE card_id = OLD.id; END;
"""
MINUTE = 60 * 1000
DAY = 24 * 60 * MINUTE
# 2026-03-01 09:00 UTC.
T0 = 1772355600000


def seed():
    value = int(os.environ.get("KF_KILL_SEED", "0")) or random.SystemRandom().randrange(1, 2**31)
    print("seed %d (KF_KILL_SEED=%d repeats these moments)" % (value, value), flush=True)
    return value


class ReviewKillTest(unittest.TestCase):
    def setUp(self):
        if not BINARY or not REVIEW_TOOL:
            self.skipTest("KF_BINARY or KF_REVIEW_CARD is not set")
        self.sandbox = Sandbox()
        self.sandbox.prepare_store([("語%d" % n, "ご%d" % n, "word %d" % n, 1, None) for n in range(6)])
        self.scratch = tempfile.mkdtemp(prefix="kf-kill-")

    def tearDown(self):
        self.sandbox.cleanup()
        shutil.rmtree(self.scratch)

    def kill_while_answering(self, delay):
        """Starts answering, and kills the process `delay` seconds after its first answer."""
        p = subprocess.Popen([REVIEW_TOOL, "--loop", self.sandbox.database], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        line = p.stdout.readline()
        self.assertEqual(line, b"answering\n", p.stderr.read() if p.poll() is not None else "")
        time.sleep(delay)
        p.send_signal(signal.SIGKILL)
        p.wait()
        p.stdout.close()
        p.stderr.close()

    def kill_while_undoing(self, at, delay):
        p = subprocess.Popen([REVIEW_TOOL, "--undo-loop", self.sandbox.database, str(at)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        line = p.stdout.readline()
        self.assertEqual(line, b"undoing\n", p.stderr.read() if p.poll() is not None else "")
        time.sleep(delay)
        p.send_signal(signal.SIGKILL)
        p.wait()
        p.stdout.close()
        p.stderr.close()

    def store_as_left(self):
        """A copy of the store with the journal the kill left, which opening it rolls back."""
        copy = os.path.join(self.scratch, "db.sqlite")
        for suffix in ("", "-journal"):
            if os.path.exists(self.sandbox.database + suffix):
                shutil.copyfile(self.sandbox.database + suffix, copy + suffix)
            elif os.path.exists(copy + suffix):
                os.unlink(copy + suffix)
        return copy, os.path.exists(copy + "-journal")

    def test_an_answer_is_stored_whole_or_not_at_all(self):
        rng = random.Random(seed())
        tried = failed = mid_write = 0
        reviews = 0
        for _ in range(POINTS):
            self.kill_while_answering(rng.uniform(0, 0.05))
            copy, journal = self.store_as_left()
            mid_write += journal
            with sqlite3.connect(copy) as db:
                sound = db.execute("PRAGMA integrity_check").fetchall() == [("ok",)]
                halves = db.execute(
                    "SELECT s.card_id, s.reps, (SELECT count(*) FROM review_log l WHERE l.card_id = s.card_id) "
                    "FROM schedule s WHERE s.reps <> (SELECT count(*) FROM review_log l WHERE l.card_id = s.card_id)"
                ).fetchall()
                logged_alone = db.execute(
                    "SELECT count(*) FROM review_log WHERE card_id NOT IN (SELECT card_id FROM schedule)").fetchone()[0]
                now = db.execute("SELECT count(*) FROM review_log").fetchone()[0]
            tried += 1
            if not sound or halves or logged_alone:
                failed += 1
                print("kill %d: integrity %s, schedules without their log rows %s, log rows without a schedule %d"
                      % (tried, sound, halves, logged_alone))
            self.assertGreaterEqual(now, reviews, "answers were lost")
            reviews = now
        print("kill points: %d tried, %d failed (%d left a journal to roll back; %d answers stored)"
              % (tried, failed, mid_write, reviews))
        self.assertEqual(failed, 0)
        self.assertGreater(reviews, POINTS, "the answers did not go on between the kills")


    @staticmethod
    def tables(path):
        with sqlite3.connect(path) as db:
            sound = db.execute("PRAGMA integrity_check").fetchall() == [("ok",)]
            return sound, (tuple(db.execute("SELECT * FROM schedule ORDER BY card_id")),
                           tuple(db.execute("SELECT * FROM review_log ORDER BY id")))

    def answer(self, path, card_id, at, rating):
        subprocess.run([REVIEW_TOOL, path, str(card_id), str(at), str(rating)], check=True)

    def test_an_undo_is_done_whole_or_not_at_all(self):
        rng = random.Random(seed())
        # A card in each state: new, the first learning step, the second, in review, relearning,
        # and due long since.
        with sqlite3.connect(self.sandbox.database) as db:
            ids = [row[0] for row in db.execute("SELECT id FROM cards WHERE is_learning = TRUE ORDER BY id")]
        histories = [[], [(0, 1)], [(0, 3)], [(0, 3), (10 * MINUTE, 3)], [(0, 3), (10 * MINUTE, 3), (3 * DAY, 1)],
                     [(0, 2), (6 * MINUTE, 4)]]
        self.assertEqual(len(ids), len(histories))
        for card_id, steps in zip(ids, histories):
            for wait, rating in steps:
                self.answer(self.sandbox.database, card_id, T0 + wait, rating)
        at = T0 + 9 * DAY
        sound, before = self.tables(self.sandbox.database)
        self.assertTrue(sound)
        self.assertFalse(os.path.exists(self.sandbox.database + "-journal"))
        base = os.path.join(self.scratch, "base.sqlite")
        shutil.copyfile(self.sandbox.database, base)
        # What each answer of the loop leaves, were it not taken back.
        answered = {}
        for n in range(len(ids) * 4):
            card_id, rating = ids[n % len(ids)], n // len(ids) % 4 + 1
            copy = os.path.join(self.scratch, "answered.sqlite")
            shutil.copyfile(self.sandbox.database, copy)
            self.answer(copy, card_id, at, rating)
            answered[self.tables(copy)[1]] = (card_id, rating)
            os.unlink(copy)
        self.assertEqual(len(answered), len(ids) * 4, "two answers left the same store")

        tried = failed = mid_write = left_answered = 0
        for _ in range(POINTS):
            self.kill_while_undoing(at, rng.uniform(0, 0.05))
            copy, journal = self.store_as_left()
            mid_write += journal
            sound, found = self.tables(copy)
            tried += 1
            if found in answered:
                left_answered += 1
            elif not sound or found != before:
                failed += 1
                print("kill %d: integrity %s, the store neither as before an answer nor as one answer left it:\n%s"
                      % (tried, sound, found))
            # The next run starts from the store as it was before any answer, so that each of its
            # answers leaves one of the stores worked out above.
            if os.path.exists(self.sandbox.database + "-journal"):
                os.unlink(self.sandbox.database + "-journal")
            shutil.copyfile(base, self.sandbox.database)
        print("kill points: %d tried, %d failed (%d left a journal to roll back; %d left an answer not yet taken "
              "back)" % (tried, failed, mid_write, left_answered))
        self.assertEqual(failed, 0)


    def test_a_store_made_before_directions_is_moved_on_whole_or_not_at_all(self):
        """Each kill meets the tables as a store made before directions left them, while the cards
        are answered both ways: the first answer adds the log's direction and the meaning's
        schedules in its transaction. The store has the old tables with their rows, or the new
        ones with every old row and column kept as the word direction's, never part of them."""
        rng = random.Random(seed())
        with sqlite3.connect(self.sandbox.database) as db:
            db.executescript(TABLES_BEFORE_DIRECTIONS)
            for card in range(1, 7):
                db.execute("INSERT INTO schedule VALUES (?, 2, 0, ?, 3.5, 5.25, 3, 1, 0, ?)",
                           (card, 1767225600000 + card, 1767225600000 - 86400000))
                db.execute("INSERT INTO review_log (card_id, reviewed_at, rating, state_before, elapsed_days, "
                           "scheduled_days, stability, difficulty) VALUES (?, ?, 3, 1, 0, 3, 3.5, 5.25)",
                           (card, 1767225600000 - 86400000))
            old_schedule = db.execute("SELECT * FROM schedule ORDER BY card_id").fetchall()
            old_log = db.execute("SELECT * FROM review_log ORDER BY id").fetchall()
        pristine = os.path.join(self.scratch, "before.sqlite")
        shutil.copyfile(self.sandbox.database, pristine)
        tried = failed = moved_on = 0
        for _ in range(POINTS):
            shutil.copyfile(pristine, self.sandbox.database)
            if os.path.exists(self.sandbox.database + "-journal"):
                os.unlink(self.sandbox.database + "-journal")
            p = subprocess.Popen([REVIEW_TOOL, "--both-loop", self.sandbox.database], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
            time.sleep(rng.uniform(0, 0.015))
            p.send_signal(signal.SIGKILL)
            p.wait()
            p.stderr.close()
            copy, _ = self.store_as_left()
            with sqlite3.connect(copy) as db:
                problems = []
                if db.execute("PRAGMA integrity_check").fetchall() != [("ok",)]:
                    problems.append("integrity")
                columns = [row[1] for row in db.execute("PRAGMA table_info(review_log)")]
                tables = [row[0] for row in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
                if "direction" not in columns:
                    if "meaning_schedule" in tables:
                        problems.append("the meaning's schedules without the log's direction")
                    if (db.execute("SELECT * FROM schedule ORDER BY card_id").fetchall() != old_schedule
                            or db.execute("SELECT * FROM review_log ORDER BY id").fetchall() != old_log):
                        problems.append("the old tables changed")
                else:
                    moved_on += 1
                    kept = db.execute("SELECT * FROM review_log ORDER BY id LIMIT ?", (len(old_log),)).fetchall()
                    if kept != [row + (0,) for row in old_log]:
                        problems.append("old log rows not kept as the word's: %s" % kept)
                    if "meaning_schedule" not in tables:
                        problems.append("the log's direction without the meaning's schedules")
                    else:
                        for table, direction in (("schedule", 0), ("meaning_schedule", 1)):
                            halves = db.execute(
                                "SELECT s.card_id FROM %s s WHERE s.reps <> (SELECT count(*) FROM review_log l "
                                "WHERE l.card_id = s.card_id AND l.direction = ?)" % table, (direction,)).fetchall()
                            if halves:
                                problems.append("%s without their log rows: %s" % (table, halves))
            tried += 1
            if problems:
                failed += 1
                print("kill %d: %s" % (tried, "; ".join(problems)))
        print("kill points: %d tried, %d failed (%d had moved on to directions)" % (tried, failed, moved_on))
        self.assertEqual(failed, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
