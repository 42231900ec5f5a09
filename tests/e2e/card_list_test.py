"""The card list and the card editor as a person uses them: the cards of a prepared store,
a search, a learning switch, a delete, and a picture given to a word through the real file
chooser."""

import hashlib
import os
import shutil
import time
import unittest

import kf_harness as h

CARDS = [("水", "みず", "water", 0, None), ("猫", "ねこ", "cat", 0, None), ("頭", "atama", "head", 1, None)]


rows = h.list_rows
words = h.list_words


def row(window, word):
    return h.wait_for(lambda: dict(rows(window)).get(word), what="the row of " + word)


def child(panel, role, name=None):
    return next(c for c in panel if c is not None and c.getRoleName() == role and (name is None or c.name == name))


class CardList(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        self.sandbox.prepare_store(CARDS)

    def open_list(self, p):
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        h.click(p.window("Memory cards setup"), "Edit cards")
        return p.window("Memory cards edit")

    def test_list_search_switch_and_delete(self):
        p = self.start()
        edit = self.open_list(p)
        h.wait_for(lambda: words(edit) == ["水", "猫", "頭"], what="all cards in stored order")

        search = h.find(edit, "entry")
        h.type_into(search, "CAT")
        h.wait_for(lambda: words(edit) == ["猫"], what="the cards matching 'CAT'")

        switch = child(row(edit, "猫"), "check box")
        switch.queryAction().doAction(0)
        h.wait_for(lambda: self.sandbox.query("SELECT is_learning FROM cards WHERE hieroglyph = '猫'") == [(1,)],
                   what="the flag stored")
        self.assertEqual(self.sandbox.query("SELECT hieroglyph, is_learning FROM cards ORDER BY id"),
                         [("水", 0), ("猫", 1), ("頭", 1)])

        h.type_into(search, "ea", replace=True)
        h.wait_for(lambda: words(edit) == ["頭"], what="the cards matching 'ea'")
        child(row(edit, "頭"), "push button", "delete").queryAction().doAction(0)
        h.wait_for(lambda: words(edit) == [], what="the deleted row gone, the search kept")
        self.assertEqual(self.sandbox.query("SELECT hieroglyph FROM cards ORDER BY id"), [("水",), ("猫",)])
        self.assertEqual(p.stop(), 0)

    def picture_file(self, name):
        """A picture to choose, and the name the store gives it: its digest, its extension kept."""
        picture = os.path.join(self.sandbox.root, name)
        shutil.copy(h.some_png(), picture)
        with open(picture, "rb") as f:
            return picture, hashlib.sha256(f.read()).hexdigest() + os.path.splitext(name)[1]

    def test_a_picture_chosen_in_the_editor_goes_to_the_store_and_the_card(self):
        picture, stored = self.picture_file("Photo.PNG")

        p = self.start()
        edit = self.open_list(p)
        h.click(edit, "+")
        editor = p.window("New memory card")
        h.click(editor, "Choose file")
        p.wait_stdout("test\n")
        h.choose_file(p, picture)

        word_entry = h.find_all(editor, "text")[0]  # "Hieroglyph", the first entry
        h.type_into(word_entry, "猫", press_return=False)
        h.wait_for(lambda: h.entry_text(word_entry) == "猫", what="the word typed")
        h.click(editor, "Done")
        h.wait_for(lambda: self.sandbox.query("SELECT imagename, is_learning FROM cards WHERE hieroglyph = '猫'")
                   == [(stored, 1)], what="the card naming the stored picture")
        with open(os.path.join(self.sandbox.images, stored), "rb") as f, open(picture, "rb") as g:
            self.assertEqual(f.read(), g.read())
        self.assertEqual(sorted(os.listdir(self.sandbox.images)), [stored])
        self.assertEqual(p.stop(), 0)

    def test_a_picture_chosen_while_the_word_is_changed_goes_on_the_new_card(self):
        picture, stored = self.picture_file("tiger.png")

        p = self.start()
        edit = self.open_list(p)
        child(row(edit, "猫"), "push button", "edit").queryAction().doAction(0)
        editor = p.window("New memory card")
        h.click(editor, "Choose file")
        h.choose_file(p, picture)
        word_entry = h.find_all(editor, "text")[0]  # "Hieroglyph", the first entry
        h.type_into(word_entry, "虎", press_return=False, replace=True)
        h.wait_for(lambda: h.entry_text(word_entry) == "虎", what="the word typed")
        h.click(editor, "Done")
        h.wait_for(lambda: "New memory card" not in [w.name for w in p.windows()], what="the editor closed")
        self.assertEqual(self.sandbox.query("SELECT hieroglyph, is_learning, imagename FROM cards ORDER BY id"),
                         [("水", 0, None), ("猫", 0, None), ("頭", 1, None), ("虎", 1, stored)])
        self.assertEqual(sorted(os.listdir(self.sandbox.images)), [stored])
        self.assertEqual(p.stop(), 0)


class LongCardList(h.ProgramTest):
    """A long collection cleaned up as a person does it: far down the list, a delete and an
    edit each leave the list where it was."""

    COUNT = 3000

    def setUp(self):
        super().setUp()
        self.need_display()
        self.sandbox.prepare_store([("card%d" % i, "reading%d" % i, "meaning%d" % i, 0, None)
                                    for i in range(self.COUNT)])

    @staticmethod
    def realized(window):
        """The numbers of the cards whose rows the list has made, in list order."""
        return [int(w[4:]) for w in words(window) if w.startswith("card")]

    @staticmethod
    def scroll_to(window, fraction):
        import pyatspi
        bar = next(b for b in h.find_all(window, "scroll bar") if b.getState().contains(pyatspi.STATE_VERTICAL))
        value = bar.getChildAtIndex(0).queryValue()
        value.currentValue = value.minimumValue + (value.maximumValue - value.minimumValue) * fraction

    def test_a_delete_and_an_edit_far_down_keep_the_list_where_it_was(self):
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        h.click(p.window("Memory cards setup"), "Edit cards")
        edit = p.window("Memory cards edit")
        h.wait_for(lambda: self.realized(edit)[:1] == [0], what="the list from its top")

        self.scroll_to(edit, 2 / 3)
        around = h.wait_for(lambda: (lambda r: r if r and min(r) > 1500 else None)(self.realized(edit)),
                            what="the rows two thirds down")
        middle = around[len(around) // 2]

        child(row(edit, "card%d" % middle), "push button", "delete").queryAction().doAction(0)
        h.wait_for(lambda: self.sandbox.query("SELECT count (*) FROM cards") == [(self.COUNT - 1,)],
                   what="the card deleted")
        after_delete = h.wait_for(lambda: (lambda r: r if r and middle not in r else None)(self.realized(edit)),
                                  what="the rebuilt list")
        self.assertGreater(min(after_delete), 1000, "the list went back to its top")
        self.assertIn(middle + 1, after_delete)

        other = after_delete[len(after_delete) // 2 + 3]
        child(row(edit, "card%d" % other), "push button", "edit").queryAction().doAction(0)
        editor = p.window("New memory card")
        h.click(editor, "Done")
        h.wait_for(lambda: "New memory card" not in [w.name for w in p.windows()], what="the editor closed")
        after_done = h.wait_for(lambda: self.realized(edit), what="the list after Done")
        self.assertGreater(min(after_done), 1000, "the list went back to its top")
        self.assertIn(other, after_done)
        self.assertEqual(p.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
