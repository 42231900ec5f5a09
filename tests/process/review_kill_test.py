#!/usr/bin/python3
"""Crash consistency of the scheduled card quiz's answers: a process answering cards of a store
as the quiz does (kf-review-card --loop, each answer a schedule and a row of the review log),
killed with SIGKILL at random moments. After every kill, with the journal it left rolled back,
the store must hold both parts of every answer or neither: each card's review count in its
schedule equals its rows in the log, and the store is sound.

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
