"""Every flow without a mouse: the focus each window starts with, the order in which Tab and
Shift+Tab visit the controls, Space and Enter on buttons and switches, all with real key events.
How the key events find the window without a window manager: see kf_keyboard.park_pointer."""

import os
import shutil
import unittest

import kf_harness as h
import kf_keyboard as k

KATAKANA_QUESTION = "Name corresponding romaji for katakana "

BUTTON, SWITCH, TEXT, ENTRY, LABEL = "push button", "check box", "text", "entry", "label"

# The focus stops of each window in Tab order, from the control that has the focus on arrival.
SETTINGS_ORDER = [(SWITCH, "Enable hiragana?"), (SWITCH, "Enable katakana?"), (SWITCH, "Enable kana to romaji?"),
                  (SWITCH, "Enable romaji to kana?"), (SWITCH, "Voiced kana (が, ぱ)"),
                  (SWITCH, "Combined kana (きゃ, しゅ)"), (SWITCH, "Hepburn romaji (shi, chi, tsu, fu)"),
                  (SWITCH, "Show the right answer after a mistake"), (BUTTON, "Start!"), (BUTTON, "go back")]
CARD_LIST_ORDER = [(ENTRY, "Find a card"), (BUTTON, "+")] + [
    stop for word, reading, translation in (("水", "みず", "water"), ("猫", "ねこ", "cat"))
    for stop in ((LABEL, word), (LABEL, reading), (LABEL, translation), (SWITCH, "Learning " + word),
                 (BUTTON, "edit"), (BUTTON, "delete"))] + [(BUTTON, "go back")]


def is_checked(acc):
    import pyatspi
    return acc.getState().contains(pyatspi.STATE_CHECKED)


class Keyboard(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        h.kana_to_romaji_only(self.sandbox)
        self.sandbox.prepare_store([("水", "みず", "water", 0, None), ("猫", "ねこ", "cat", 0, "cat.png")])
        os.makedirs(self.sandbox.images)
        shutil.copy(h.some_png(), os.path.join(self.sandbox.images, "cat.png"))

    def start_program(self):
        p = self.start()
        menu = p.window("Menu")
        k.park_pointer()
        k.wait_focus(menu, BUTTON, "Practice hiragana and katakana")
        return p, menu

    def open_card_setup(self, p):
        """From the menu's first button, Tab and Return: the card setup, its focus on "Edit cards"."""
        k.press(k.TAB)
        k.press(k.RETURN)
        setup = p.window("Memory cards setup")
        k.wait_focus(setup, BUTTON, "Edit cards")
        return setup

    def answer_shown_question(self, p, quiz):
        line = h.wait_label(quiz, lambda n: n.startswith(KATAKANA_QUESTION), what="a katakana question")
        sign = line[len(KATAKANA_QUESTION):]
        k.type_text(h.ROMAJI_OF[sign])
        k.press(k.RETURN)
        p.wait_stdout("%s <-> %s(%s)? = true\n" % (h.ROMAJI_OF[sign], h.ROMAJI_OF[sign], sign))

    def test_kana_quiz_from_the_menu_and_back(self):
        p, menu = self.start_program()
        k.press(k.RETURN)
        settings = p.window("Guessing settings")
        k.wait_focus(settings, SWITCH, "Enable hiragana?")
        self.assertEqual(k.tab_cycle(settings), SETTINGS_ORDER)
        k.shift_tab()
        k.wait_focus(settings, BUTTON, "go back")

        # Space and Enter flip a switch, and the flip reaches the settings store: in the end
        # hiragana is off and the quiz asks katakana only.
        hiragana = h.find(settings, SWITCH, "Enable hiragana?")
        k.shift_tab(SETTINGS_ORDER.index((BUTTON, "go back")))
        k.wait_focus(settings, SWITCH, "Enable hiragana?")
        for key, on in ((k.SPACE, False), (k.RETURN, True), (k.SPACE, False)):
            k.press(key)
            h.wait_for(lambda: is_checked(hiragana) == on, what="hiragana switched %s" % ("on" if on else "off"))

        k.press(k.TAB, SETTINGS_ORDER.index((BUTTON, "Start!")))
        k.wait_focus(settings, BUTTON, "Start!")
        k.press(k.RETURN)
        quiz = p.window("Guessing")
        k.wait_focus(quiz, TEXT, "Answer")
        self.assertEqual(k.tab_cycle(quiz), [(TEXT, "Answer"), (BUTTON, "go back")])
        self.answer_shown_question(p, quiz)
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|0 (100.00%)", what="the score")

        # A half-typed answer, then away with the focus on "go back": coming back puts the focus
        # in the entry again, after the text, which is neither lost nor selected.
        k.type_text("k")
        k.press(k.TAB)
        k.wait_focus(quiz, BUTTON, "go back")
        k.press(k.SPACE)
        k.wait_focus(p.window("Guessing settings"), BUTTON, "Start!")
        k.press(k.RETURN)
        k.wait_focus(p.window("Guessing"), TEXT, "Answer")
        k.type_text("x")
        quiz = p.window("Guessing")  # an accessible seen before the window was hidden is gone
        entry = h.find(quiz, TEXT, "Answer")
        h.wait_for(lambda: h.entry_text(entry) == "kx", what="the text kept and typed on (%r)" % h.entry_text(entry))
        k.press(k.RETURN)
        p.wait_stdout("kx <-> ")

        k.shift_tab()
        k.wait_focus(quiz, BUTTON, "go back")
        k.press(k.RETURN)
        k.wait_focus(p.window("Guessing settings"), BUTTON, "Start!")
        k.press(k.TAB)
        k.wait_focus(p.window("Guessing settings"), BUTTON, "go back")
        k.press(k.RETURN)
        k.wait_focus(p.window("Menu"), BUTTON, "Practice hiragana and katakana")
        h.wait_for(lambda: p.showing_windows() == ["Menu"], what="only the menu")
        h.close_window(p, "Menu")
        self.assertEqual(p.wait_exit(), 0)

    def test_a_learning_switch_flipped_then_the_card_asked(self):
        p, menu = self.start_program()
        self.assertEqual(k.tab_cycle(menu), [(BUTTON, "Practice hiragana and katakana"),
                                             (BUTTON, "Practice vocabulary with memory cards")])
        k.press(k.TAB)
        k.press(k.SPACE)
        setup = p.window("Memory cards setup")
        k.wait_focus(setup, BUTTON, "Edit cards")
        self.assertEqual(k.tab_cycle(setup), [(BUTTON, "Edit cards"), (BUTTON, "start game"), (BUTTON, "go back"),
                                              (BUTTON, "Import cards…"), (BUTTON, "Export cards…"),
                                              (BUTTON, "Progress"),
                                              (SWITCH, "Ask cards without a picture by their meaning"),
                                              (SWITCH, "Accept the reading as an answer"),
                                              (SWITCH, "Type kana as romaji (neko → ねこ)"),
                                              (SWITCH, "Schedule reviews (spaced repetition)"),
                                              (BUTTON, "How you answer"),
                                              (SWITCH, "Take back answers (Undo, Ctrl+Z)")])
        k.press(k.RETURN)

        edit = p.window("Memory cards edit")
        h.wait_for(lambda: h.find_all(edit, "list item"), what="the rows")
        k.wait_focus(edit, ENTRY, "Find a card")
        self.assertEqual(k.tab_cycle(edit), CARD_LIST_ORDER)

        k.type_text("cat")
        k.press(k.RETURN)
        h.wait_for(lambda: [i.name for i in h.find_all(edit, "list item")] == ["猫"], what="the search result")
        k.press(k.TAB, 5)
        k.wait_focus(edit, SWITCH, "Learning 猫")
        switch = h.find(edit, SWITCH, "Learning 猫")
        learning = "SELECT is_learning FROM cards WHERE hieroglyph = '猫'"
        for key, flag in ((k.SPACE, 1), (k.RETURN, 0), (k.SPACE, 1)):
            k.press(key)
            h.wait_for(lambda: self.sandbox.query(learning) == [(flag,)], what="is_learning %d stored" % flag)
            h.wait_for(lambda: is_checked(switch) == bool(flag), what="the switch %s" % ("on" if flag else "off"))
        self.assertEqual(self.sandbox.query("SELECT is_learning FROM cards WHERE hieroglyph = '水'"), [(0,)])

        k.press(k.TAB, 3)
        k.wait_focus(edit, BUTTON, "go back")
        k.press(k.RETURN)
        k.wait_focus(p.window("Memory cards setup"), BUTTON, "Edit cards")
        k.press(k.TAB)
        k.press(k.RETURN)
        game = p.window("Memory cards game")
        k.wait_focus(game, TEXT, "Type kana that image means")
        self.assertEqual(k.tab_cycle(game), [(TEXT, "Type kana that image means"), (BUTTON, "go back")])
        k.type_text("猫")
        k.press(k.RETURN)
        h.wait_label(game, lambda n: n == "Correct|Incorrect: 1|0", what="the right word counted")
        self.assertEqual(p.stop(), 0)

    def test_the_card_quiz_without_a_card_starts_on_go_back(self):
        self.sandbox.execute("UPDATE cards SET is_learning = 0")
        p, menu = self.start_program()
        self.open_card_setup(p)
        k.press(k.TAB)
        k.press(k.RETURN)
        game = p.window("Memory cards game")
        h.wait_for(lambda: "No card found. Please, add some." in h.visible_labels(game), what="the no-cards label")
        k.wait_focus(game, BUTTON, "go back")
        k.press(k.RETURN)
        k.wait_focus(p.window("Memory cards setup"), BUTTON, "start game")
        self.assertEqual(p.stop(), 0)

    def test_the_card_editor_by_keyboard(self):
        p, menu = self.start_program()
        self.open_card_setup(p)
        k.press(k.RETURN)
        edit = p.window("Memory cards edit")
        k.wait_focus(edit, ENTRY, "Find a card")
        k.press(k.TAB)
        k.press(k.RETURN)
        editor = p.window("New memory card")
        k.wait_focus(editor, BUTTON, "Choose file")
        self.assertEqual(k.tab_cycle(editor), [(BUTTON, "Choose file"), (TEXT, "Hieroglyph"), (TEXT, "Reading"),
                                               (TEXT, "Translation"), (BUTTON, "Done")])
        self.assertEqual(p.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
