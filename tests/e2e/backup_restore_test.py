"""The way back after a mistaken delete, step by step as the README tells it: close the program,
copy the backup of the day over db.sqlite (and remove a journal if one is left), start it again. The card is back in the card list
with its picture and its learning switch, and the dictionary's words are there as always."""

import hashlib
import os
import shutil
import unittest

import kf_harness as h

DICTIONARY = "(水)[みず]{water}\n(犬)[いぬ]{dog}\n"


def child(panel, role, name=None):
    return next(c for c in panel if c is not None and c.getRoleName() == role and (name is None or c.name == name))


def row(window, word):
    return h.wait_for(lambda: dict(h.list_rows(window)).get(word), what="the row of " + word)


class RestoreAfterAMistakenDelete(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        with open(h.some_png(), "rb") as f:
            self.picture = hashlib.sha256(f.read()).hexdigest() + ".png"
        os.makedirs(self.sandbox.images)
        shutil.copy(h.some_png(), os.path.join(self.sandbox.images, self.picture))
        self.sandbox.prepare_store([("猫", "ねこ", "cat", 1, self.picture), ("頭", "あたま", "head", 0, None)])
        self.sandbox.write_dictionary(DICTIONARY)

    def open_list(self, p):
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        h.click(p.window("Memory cards setup"), "Edit cards")
        return p.window("Memory cards edit")

    def backups(self):
        folder = os.path.join(self.sandbox.data_home, "backups")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def test_the_deleted_card_comes_back_with_its_picture_and_flag(self):
        import pyatspi
        p = self.start()
        edit = self.open_list(p)
        h.wait_for(lambda: h.list_words(edit) == ["猫", "頭", "水", "犬"], what="the cards and the dictionary's words")
        self.assertEqual(len(self.backups()), 1, "the start made the day's backup")
        self.assertEqual(p.stdout, "", "a backup is made without a word")

        child(row(edit, "猫"), "push button", "delete").queryAction().doAction(0)
        h.wait_for(lambda: h.list_words(edit) == ["頭", "水", "犬"], what="the deleted row gone")
        self.assertEqual(self.sandbox.query("SELECT count(*) FROM cards WHERE hieroglyph = '猫'"), [(0,)])

        # The README's steps: close the program, copy the backup over the database, start again.
        h.close_window(p, "Memory cards edit")
        self.assertEqual(p.wait_exit(), 0)
        newest = self.backups()[-1]
        shutil.copyfile(os.path.join(self.sandbox.data_home, "backups", newest), self.sandbox.database)
        if os.path.exists(self.sandbox.database + "-journal"):
            os.remove(self.sandbox.database + "-journal")

        p = self.start()
        edit = self.open_list(p)
        h.wait_for(lambda: h.list_words(edit) == ["猫", "頭", "水", "犬"], what="the card back in its place")
        switch = child(row(edit, "猫"), "check box")
        self.assertTrue(switch.getState().contains(pyatspi.STATE_CHECKED), "the card is still being learnt")
        self.assertEqual(self.sandbox.query("SELECT reading, translation, is_learning, imagename FROM cards "
                                            "WHERE hieroglyph = '猫'"), [("ねこ", "cat", 1, self.picture)])
        with open(os.path.join(self.sandbox.images, self.picture), "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).hexdigest() + ".png", self.picture,
                             "the picture the card names is the one it had")
        self.assertEqual(self.backups(), [newest], "no second backup on the same day")
        self.assertEqual(p.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
