"""A card's learning switch flipped in the card list while another program holds the card store
locked: a lock released within five seconds is waited for and the flag stored; a lock held
longer ends the program with the database's message, and no card has changed."""

import sqlite3
import threading
import time
import unittest

import kf_harness as h

# Two cards share the word 猫: the switch's one statement gives both the flag, or neither.
CARDS = [("水", "みず", "water", 0, None), ("猫", "ねこ", "cat", 0, None), ("猫", "びょう", "cat, read on", 0, None)]
FLAGS = "SELECT hieroglyph, reading, is_learning FROM cards ORDER BY id"
LOCKS = ("EXCLUSIVE", "IMMEDIATE")


def switch_of(window, word):
    """The learning switch in the first row on show for the word."""
    def look():
        panel = dict(reversed(h.list_rows(window))).get(word)  # the first row with the word
        return next((c for c in panel if c is not None and c.getRoleName() == "check box"), None) if panel else None
    return h.wait_for(look, what="the switch of " + word)


def flip(switch):
    """Flips the switch as a click does. The program answers only once the flag is stored, which
    may be later than the accessibility call waits: its time-out is no failure."""
    try:
        switch.queryAction().doAction(0)
    except Exception as e:  # noqa: BLE001
        if "timeout" not in str(e).lower() and "noreply" not in str(e).lower().replace(" ", ""):
            raise


class LockedStore(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        self.sandbox.prepare_store(CARDS)
        self.holder = None

    def tearDown(self):
        self.release()
        super().tearDown()

    def lock(self, kind):
        """Holds the store as another program in the middle of writing to it does: EXCLUSIVE keeps
        readers out as well, IMMEDIATE lets them read and refuses them the write lock, at once to
        one that read inside its own transaction first."""
        self.holder = sqlite3.connect(self.sandbox.database, isolation_level=None, check_same_thread=False)
        self.holder.execute("BEGIN " + kind)
        self.holder.execute("INSERT INTO cards (hieroglyph, reading, translation) VALUES ('鳥', 'とり', 'bird')")

    def release(self):
        if self.holder is not None:
            holder, self.holder = self.holder, None
            holder.execute("ROLLBACK")
            holder.close()

    def open_list(self):
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        h.click(p.window("Memory cards setup"), "Edit cards")
        edit = p.window("Memory cards edit")
        return p, edit, switch_of(edit, "猫")

    def test_a_lock_released_after_two_seconds_is_waited_for(self):
        import pyatspi
        for kind in LOCKS:
            with self.subTest(lock=kind):
                self.sandbox.execute("UPDATE cards SET is_learning = 0")
                p, edit, switch = self.open_list()
                self.lock(kind)
                releaser = threading.Timer(2.0, self.release)
                releaser.start()
                started = time.monotonic()
                flip(switch)
                h.wait_for(lambda: self.sandbox.query(FLAGS) == [("水", "みず", 0), ("猫", "ねこ", 1), ("猫", "びょう", 1)],
                           timeout=15, what="the flag stored for both cards of the word")
                self.assertGreater(time.monotonic() - started, 1.9, "the lock was waited for")
                releaser.join()
                self.assertIsNone(p.popen.poll(), p.stderr)
                h.wait_for(lambda: switch_of(edit, "猫").getState().contains(pyatspi.STATE_CHECKED),
                           what="the switch on")
                self.assertEqual(p.stderr, "")
                self.assertEqual(p.stop(), 0)

    def test_a_lock_held_past_five_seconds_ends_the_program_with_the_database_message(self):
        for kind in LOCKS:
            with self.subTest(lock=kind):
                p, _, switch = self.open_list()
                self.lock(kind)
                started = time.monotonic()
                flip(switch)
                code = p.wait_exit(timeout=20)
                waited = time.monotonic() - started
                self.release()
                self.assertEqual(code, 1)
                self.assertEqual(p.stderr, "database is locked\n")
                self.assertGreater(waited, 4.5, "the busy timeout was waited for first")
                self.assertEqual(self.sandbox.query(FLAGS), [("水", "みず", 0), ("猫", "ねこ", 0), ("猫", "びょう", 0)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
