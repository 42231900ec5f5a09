"""What a screen reader hears: every button, switch, entry, picture and row in every window
has a name a person understands, never an empty one or the toolkit's fallback, the class name."""

import os
import re
import shutil
import time
import unittest

import kf_harness as h
import kf_schedule

# The roles a user acts on or has read out, and the containers around them.
CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "text", "entry", "password text",
                 "image", "list", "list item", "slider", "spin button", "combo box"}
GROUP_ROLES = {"filler", "panel"}
# The toolkit names an accessible after its class when it has no name of its own.
CLASS_NAME = re.compile(r"^(Gtk|Gdk|Kf)?[A-Z][a-z0-9]+([A-Z][a-z0-9]*)+$")
OWN_CLASSES = {"MenuScene", "GuessingSetupScene", "GuessingScene", "MemoryCardsSetupScene", "MemoryCardsEditScene",
               "MemoryCardsGameScene", "MemoryCardsNewScene", "LabledSwitch", "CardEntry", "CardDisplay",
               "ProgressScene", "BarChart"}
GENERIC = {"button", "switch", "toggle", "entry", "text", "image", "picture", "check box", "list", "row", "item"}

CARDS = [("水", "みず", "water", 0, None), ("猫", "ねこ", "cat", 1, "cat.png"), ("頭", "atama", "head", 0, "head.png")]


def walk(acc):
    if acc is None:
        return
    yield acc
    for child in acc:
        yield from walk(child)


def faults(window):
    """Every control of the window whose name would tell a listener nothing."""
    found = []
    for acc in walk(window):
        role, name, description = acc.getRoleName(), acc.name or "", acc.description or ""
        # Containers of our own classes; the insides of the toolkit's scroll bars are out of reach.
        if role in GROUP_ROLES and name in OWN_CLASSES:
            found.append((role, name, "a container named after its class"))
        if role not in CONTROL_ROLES:
            continue
        if not name.strip():
            found.append((role, name, "no name"))
        elif name in OWN_CLASSES or CLASS_NAME.match(name):
            found.append((role, name, "the class name"))
        elif name.strip().lower() in GENERIC:
            found.append((role, name, "a generic name"))
        elif not any(c.isalpha() for c in name) and not description.strip():
            found.append((role, name, "a symbol without a description"))
    return found


def names(window, role):
    return [a.name for a in h.find_all(window, role)]


class AccessibleNames(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        self.sandbox.prepare_store(CARDS)
        os.makedirs(self.sandbox.images)
        for picture in ("cat.png", "head.png"):
            shutil.copy(h.some_png(), os.path.join(self.sandbox.images, picture))

    def assertWellNamed(self, window):
        self.assertEqual(faults(window), [], "in the window %r" % window.name)

    def test_every_window(self):
        # One review, so that the progress window shows its charts.
        kf_schedule.create_tables(self.sandbox)
        kf_schedule.add_reviews(self.sandbox, [(1, int(time.time() * 1000), kf_schedule.GOOD, kf_schedule.REVIEW)])
        p = self.start()
        menu = p.window("Menu")
        self.assertWellNamed(menu)
        h.click(menu, "Practice hiragana and katakana")

        settings = p.window("Guessing settings")
        self.assertWellNamed(settings)
        # Each switch says what it turns on, as the text beside it does.
        self.assertEqual(names(settings, "check box"), ["Enable hiragana?", "Enable katakana?",
                                                        "Enable kana to romaji?", "Enable romaji to kana?",
                                                        "Voiced kana (が, ぱ)", "Combined kana (きゃ, しゅ)",
                                                        "Hepburn romaji (shi, chi, tsu, fu)",
                                                        "Show the right answer after a mistake"])
        h.click(settings, "Start!")

        quiz = p.window("Guessing")
        self.assertWellNamed(quiz)
        self.assertEqual(names(quiz, "text"), ["Answer"])
        h.click(quiz, "go back")
        h.click(p.window("Guessing settings"), "go back")
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")

        setup = p.window("Memory cards setup")
        self.assertWellNamed(setup)
        h.click(setup, "Edit cards")

        edit = p.window("Memory cards edit")
        h.wait_for(lambda: len(h.find_all(edit, "list item")) == 3, what="the three rows")
        self.assertWellNamed(edit)
        self.assertEqual(names(edit, "entry"), ["Find a card"])
        self.assertEqual(h.find(edit, "push button", "+").description, "New memory card")
        self.assertEqual(names(edit, "list"), ["Cards"])
        # Row by row: the picture, the row and its switch name the card; the buttons say which.
        for item, (word, *_rest) in zip(h.find_all(edit, "list item"), CARDS):
            self.assertEqual(item.name, word)
            self.assertEqual(names(item, "image"), [word])
            self.assertEqual(names(item, "check box"), ["Learning " + word])
            buttons = [(b.name, b.description) for b in h.find_all(item, "push button")]
            self.assertEqual(buttons, [("edit", "Edit " + word), ("delete", "Delete " + word)])

        h.click(edit, "+")
        editor = p.window("New memory card")
        self.assertWellNamed(editor)
        self.assertEqual(names(editor, "text"), ["Hieroglyph", "Reading", "Translation"])
        self.assertEqual(names(editor, "image"), ["Card picture"])
        h.close_window(p, "New memory card")
        h.wait_for(lambda: "New memory card" not in p.showing_windows(), what="the editor closed")

        edit = p.window("Memory cards edit")
        row = next(i for i in h.find_all(edit, "list item") if i.name == "頭")
        h.find(row, "push button", "edit").queryAction().doAction(0)
        editor = p.window("New memory card")
        self.assertWellNamed(editor)
        self.assertEqual(names(editor, "image"), ["頭"])
        h.click(editor, "Done")
        h.wait_for(lambda: "New memory card" not in p.showing_windows(), what="the editor closed by Done")

        h.click(p.window("Memory cards edit"), "go back")
        h.click(p.window("Memory cards setup"), "start game")
        game = p.window("Memory cards game")
        self.assertWellNamed(game)
        self.assertEqual(names(game, "text"), ["Type kana that image means"])
        # The quiz's picture stands for the answer: it must not say the word, nor its reading.
        self.assertEqual(names(game, "image"), ["Card picture"])
        said = {text for a in walk(game) for text in (a.name, a.description)}
        self.assertFalse(said & {"猫", "ねこ"}, "the quiz gives the answer away")
        h.click(game, "go back")

        # The charts are pictures to a screen reader: each names what it shows and tells its numbers.
        h.click(p.window("Memory cards setup"), "Progress")
        progress = p.window("Progress")
        self.assertWellNamed(progress)
        charts = [(c.name, c.description.split(":")[0]) for c in h.find_all(progress, "image")]
        self.assertEqual(charts, [("Answers in the last 30 days", "Answers in the last 30 days"),
                                  ("Cards due in the next 30 days", "Cards due in the next 30 days")])
        h.click(progress, "go back")

        h.wait_for(lambda: p.showing_windows() == ["Memory cards setup"], what="the setup window")
        self.assertEqual(p.stop(), 0)

    def test_rows_reused_while_scrolling_name_the_card_they_show(self):
        """The list hands its row widgets to other cards as it scrolls: the names follow."""
        self.sandbox.execute("DELETE FROM cards")
        # More than the list view realizes (about 200 rows), so that scrolling rebinds rows.
        many = [("w%03d" % n, "r%03d" % n, "t%03d" % n, n % 2, None) for n in range(400)]
        self.sandbox.add_cards(many)
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        h.click(p.window("Memory cards setup"), "Edit cards")
        edit = p.window("Memory cards edit")
        h.wait_for(lambda: any(i.name == "w000" for i in h.find_all(edit, "list item")), what="the first row")
        import pyatspi
        bar = next(b for b in h.find_all(edit, "scroll bar") if b.getState().contains(pyatspi.STATE_VERTICAL))
        value = bar.getChildAtIndex(0).queryValue()
        value.currentValue = value.maximumValue
        h.wait_for(lambda: any(i.name == "w399" for i in h.find_all(edit, "list item")), what="the last row")

        items = h.find_all(edit, "list item")
        self.assertNotIn("w000", [i.name for i in items])
        for item in items:
            word = item.getChildAtIndex(0).getChildAtIndex(1).name  # the row's word label
            self.assertEqual((item.name, names(item, "image"), names(item, "check box")),
                             (word, [word], ["Learning " + word]))
        self.assertEqual(p.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
