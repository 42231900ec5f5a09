"""The program in another language, as a person there sees it: every window walked through the
accessibility tree under the language's locale, each text compared with what the same walk shows
under the C locale. The menu, the kana quiz's question and correction lines, the score line and
the card quiz's feedback line read as the catalogue translates them, and no text on show is still
English but for names, Japanese, romaji and the cards' own texts.

Usage: translation_test.py LANGUAGE (de or es); the catalogues come from KF_LOCALE_DIR (the
build tree's po/ folder)."""

import datetime
import gettext
import os
import re
import shutil
import sys
import unittest

import kf_harness as h
import kf_schedule as s

LANGUAGE = sys.argv.pop(1) if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else "de"
LOCALES = {"de": "de_DE.UTF-8", "es": "es_ES.UTF-8"}
# Written out here rather than read from the catalogue: the bar, the colon, the digits and the
# decimal point of the score line are the same in every language, only its words change.
SCORE_AFTER_A_MISTAKE = {"de": "Richtig|Falsch: 0|1 (0.00%)", "es": "Aciertos|Fallos: 0|1 (0.00%)"}
# The card's meaning is the user's own text, in the user's language.
MEANING = {"de": "Katze", "es": "gato"}
# Texts that stay as they are in every language: the program's name, and the "+" of the list.
NAMES = {"Kotoba Flashdeck", h.APP_NAME, "+"}
ROMAJI = set(h.ROMAJI)
ASCII_LETTER = re.compile("[A-Za-z]")
# The toolkit names the insides of its scroll bars after their classes, which no one reads.
TOOLKIT_CLASS = re.compile(r"Gtk[A-Z][A-Za-z]+\Z")


def catalogue():
    directory = os.environ.get("KF_LOCALE_DIR", "")
    try:
        return gettext.translation("kotoba-flashdeck", directory, languages=[LANGUAGE])
    except OSError:
        raise unittest.SkipTest("no %s catalogue under KF_LOCALE_DIR=%r (build the project first)"
                                % (LANGUAGE, directory))


def locale_missing(name):
    import locale
    try:
        locale.setlocale(locale.LC_ALL, name)
    except locale.Error:
        return True
    finally:
        locale.setlocale(locale.LC_ALL, "C")
    return False


def format_pattern(text):
    """A pattern for a text of the catalogue, its formats (%s) standing for any text."""
    return re.compile(".+".join(map(re.escape, re.split(r"%(?:\d+\$)?s", text))) + r"\Z")


def english_patterns(translation):
    """A pattern for each English text of the catalogue."""
    patterns = []
    for key in translation._catalog:
        english = key[0] if isinstance(key, tuple) else key
        english = english.split("\x04")[-1]
        if english:
            patterns.append(format_pattern(english))
    return patterns


def translated_patterns(translation):
    """A pattern for each translated text of the catalogue that differs from its English: a text
    on show that one of them explains is a translation, whatever English pattern it also fits (a
    short one such as "%s mo" fits "Falsch! Richtig war mo")."""
    patterns = []
    for key, translated in translation._catalog.items():
        english = (key[0] if isinstance(key, tuple) else key).split("\x04")[-1]
        if english and translated and translated != english:
            patterns.append(format_pattern(translated))
    return patterns


def texts_on_show(window):
    """The name and description of everything the window shows, with where each was seen."""
    import pyatspi
    found = {}
    stack = [window]
    while stack:
        acc = stack.pop()
        if acc is None:
            continue
        try:
            # GTK leaves hidden widgets out of the tree; a visible one inside a hidden one is not
            # on show either, and neither is walked into.
            if acc is not window and not acc.getState().contains(pyatspi.STATE_VISIBLE):
                continue
            for text in (acc.name, acc.description):
                if text:
                    found.setdefault(text, "%s in %r" % (acc.getRoleName(), window.name))
            stack.extend(acc)
        except Exception as error:
            if not h._vanished(error):
                raise
    return found


class Walk:
    """Leads the program through every window, under the translation given (None for the English
    texts), and keeps every text on show in each."""

    def __init__(self, test, translation):
        self.test = test
        self.t = translation.gettext if translation else (lambda text: text)
        self.n = translation.ngettext if translation else (lambda one, many, count: one if count == 1 else many)
        self.score = (lambda: translation.pgettext("score line", "Correct") + "|"
                      + translation.pgettext("score line", "Incorrect")) if translation else (
            lambda: "Correct|Incorrect")
        self.texts = {}
        self.seen = {}

    def collect(self, window):
        for text, where in texts_on_show(window).items():
            self.texts.setdefault(text, where)

    def switch_on(self, window, name):
        import pyatspi
        switch = h.find(window, "check box", name)
        if not switch.getState().contains(pyatspi.STATE_CHECKED):
            switch.queryAction().doAction(0)
        h.wait_for(lambda: switch.getState().contains(pyatspi.STATE_CHECKED), what="%r on" % name)

    def run(self, p):
        t = self.t
        menu = p.window(t("Menu"))
        self.collect(menu)
        self.seen["menu"] = sorted(b.name for b in h.find_all(menu, "push button"))

        # The kana quiz, with the right answer shown after a mistake.
        h.click(menu, t("Practice hiragana and katakana"))
        settings = p.window(t("Guessing settings"))
        self.switch_on(settings, t("Show the right answer after a mistake"))
        self.collect(settings)
        h.click(settings, t("Start!"))
        quiz = p.window(t("Guessing"))
        self.collect(quiz)
        formats = [t("Name corresponding romaji for hiragana %s"), t("Name corresponding romaji for katakana %s")]
        questions = {f % kana: kana for f in formats for kana in h.ROMAJI_OF}
        line = h.wait_label(quiz, lambda n: n in questions, what="a question line")
        self.seen["question"] = line
        kana = questions[line]
        wrong = "xq"  # no sign's romaji
        h.type_into(h.find(quiz, "text", t("Answer")), wrong)
        correction = t("Incorrect! It was %s") % h.ROMAJI_OF[kana]
        self.seen["correction"] = h.wait_label(quiz, lambda n: n == correction, what="the correction line")
        self.seen["score"] = h.wait_label(quiz, lambda n: n.startswith(self.score() + ": 0|1"),
                                          what="the score after a mistake")
        self.collect(quiz)
        h.click(quiz, t("go back"))
        h.click(p.window(t("Guessing settings")), t("go back"))

        # The memory cards: the setup, the list, the editor with its file chooser, the quiz.
        h.click(p.window(t("Menu")), t("Practice vocabulary with memory cards"))
        setup = p.window(t("Memory cards setup"))
        self.collect(setup)
        h.click(setup, t("Edit cards"))
        edit = p.window(t("Memory cards edit"))
        h.wait_for(lambda: h.list_words(edit), what="the cards listed")
        self.collect(edit)
        h.click(edit, "+")
        editor = p.window(t("New memory card"))
        self.collect(editor)
        h.click(editor, t("Choose file"))
        chooser = p.window(t("Open File"), showing=False)
        cancel = h.wait_for(lambda: next((b for b in h.find_all(chooser, "push button")
                                          if b.name.startswith(t("_Cancel"))), None),
                            what="the chooser's cancel button")
        self.texts.setdefault(chooser.name, "the file chooser's title")
        cancel.queryAction().doAction(0)
        h.wait_for(lambda: t("Open File") not in [w.name for w in p.windows()], what="the chooser closed")
        h.close_window(p, t("New memory card"))
        h.wait_for(lambda: t("New memory card") not in p.showing_windows(), what="the editor closed")
        h.click(edit, t("go back"))

        setup = p.window(t("Memory cards setup"))
        h.click(setup, t("start game"))
        game = p.window(t("Memory cards game"))
        self.collect(game)
        h.type_into(h.find(game, "text"), "x")
        feedback = t("Incorrect! It was %s reading as %s with meaning %s") % ("猫", "ねこ", MEANING[LANGUAGE])
        self.seen["feedback"] = h.wait_label(game, lambda n: n == feedback, what="the card quiz's feedback")
        self.seen["card score"] = h.wait_label(game, lambda n: n == self.score() + ": 0|1",
                                               what="the card quiz's score")
        self.collect(game)
        h.click(game, t("go back"))

        # The card quiz's options on, and the answer typed as romaji.
        setup = p.window(t("Memory cards setup"))
        for name in (t("Ask cards without a picture by their meaning"), t("Accept the reading as an answer"),
                     t("Type kana as romaji (neko → ねこ)")):
            self.switch_on(setup, name)
        self.collect(setup)
        h.click(setup, t("start game"))
        game = p.window(t("Memory cards game"))
        h.find(game, "text", t("Type the word, or its reading in romaji"))
        self.collect(game)
        h.click(game, t("go back"))

        # The import of a file whose one card is there already and whose other line is skipped;
        # the export's chooser.
        setup = p.window(t("Memory cards setup"))
        h.click(setup, t("Import cards…"))
        cancel = t("_Cancel").replace("_", "")
        h.type_location(p, self.test.import_path, title=t("Import cards"), cancel=cancel)
        import pyatspi
        pyatspi.Registry.generateKeyboardEvent(36, None, pyatspi.KEY_PRESSRELEASE)
        summary = (self.n("Imported %s card: %s new, %s already there (%s got a picture).",
                          "Imported %s cards: %s new, %s already there (%s got a picture).", 1) % ("1", "0", "1", "0")
                   + " " + self.n("%s line skipped.", "%s lines skipped.", 1) % "1"
                   + "\n" + t("line %s: %s") % ("2", t("only one field")))
        self.seen["import summary"] = h.wait_label(setup, lambda n: n == summary, timeout=30, what="the import's summary")
        self.collect(setup)
        h.click(setup, t("Export cards…"))
        chooser = p.window(t("Export cards"), showing=False)
        cancel_button = h.wait_for(lambda: next((b for b in h.find_all(chooser, "push button")
                                                 if b.name.startswith(t("_Cancel"))), None),
                                   what="the export chooser's cancel button")
        self.texts.setdefault(chooser.name, "the export chooser's title")
        cancel_button.queryAction().doAction(0)
        h.wait_for(lambda: t("Export cards") not in [w.name for w in p.windows()], what="the export chooser closed")

        # The Progress window, over the review log of the set-up.
        h.click(setup, t("Progress"))
        progress = p.window(t("Progress"))
        charts = h.wait_for(lambda: {c.name: c.description for c in h.find_all(progress, "image") if c.description},
                            what="the charts described")
        # The descriptions are put together from pieces: each piece in the language.
        answers = charts.get(t("Answers in the last 30 days"), "")
        self.test.assertTrue(answers.startswith(t("Answers in the last 30 days:") + " "
                                                + t("%s %s right, %s wrong") % (t("yesterday"), "1", "0") + "; "),
                             answers)
        due = charts.get(t("Cards due in the next 30 days"), "")
        self.test.assertTrue(due.startswith(t("Cards due in the next 30 days:") + " "), due)
        self.test.assertTrue(due.endswith("; " + self.n("none on the other %d day", "none on the other %d days", 29)
                                          % 29 + "."), due)
        self.seen["progress"] = sorted(h.visible_labels(progress))
        self.collect(progress)
        h.click(progress, t("go back"))

        # The card quiz with scheduling on: its one card is due in two days.
        setup = p.window(t("Memory cards setup"))
        self.switch_on(setup, t("Schedule reviews (spaced repetition)"))
        self.collect(setup)
        h.click(setup, t("start game"))
        game = p.window(t("Memory cards game"))
        wait = self.n("Nothing is due now. The next card is due in %lld day.",
                      "Nothing is due now. The next card is due in %lld days.", 2).replace("%lld", "%d") % 2
        self.seen["nothing due"] = h.wait_label(game, lambda n: n == wait, what="the wait for the next card")
        due = t("Due: %lld · New: %lld").replace("%lld", "%d") % (0, 0)
        self.seen["due line"] = h.wait_label(game, lambda n: n == due, what="the due line")
        self.collect(game)


class Translation(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        if locale_missing(LOCALES[LANGUAGE]):
            self.skipTest("the %s locale is missing (tools/test makes it)" % LOCALES[LANGUAGE])
        self.translation = catalogue()
        os.makedirs(self.sandbox.images, exist_ok=True)
        shutil.copy(h.some_png(), os.path.join(self.sandbox.images, "cat.png"))
        self.sandbox.prepare_store([("猫", "ねこ", MEANING[LANGUAGE], 1, "cat.png")])
        # A review log for the Progress window: the card answered right yesterday and wrong then
        # right ten days ago, and due again in two and a half days, which the scheduled quiz says.
        card = self.sandbox.query("SELECT id FROM cards")[0][0]
        now = datetime.datetime.now().astimezone()
        yesterday, ten_days = (s.day_start(now, offset) + datetime.timedelta(hours=5) for offset in (-1, -10))
        s.create_tables(self.sandbox)
        s.add_schedules(self.sandbox, [(card, s.REVIEW, 3, s.ms(now + datetime.timedelta(days=2, hours=12)))])
        s.add_reviews(self.sandbox, [(card, s.ms(ten_days), s.AGAIN, s.LEARNING),
                                     (card, s.ms(ten_days) + 600000, s.GOOD, s.LEARNING),
                                     (card, s.ms(yesterday), s.GOOD, s.REVIEW)])
        # One card already there and a line that is skipped: the store stays as it was.
        self.import_path = os.path.join(self.sandbox.work, "words.tsv")
        with open(self.import_path, "w", encoding="utf-8") as f:
            f.write("猫\tねこ\t%s\nひとつ\n" % MEANING[LANGUAGE])

    def walk(self, locale, translation):
        # Both walks start from the same options; LANGUAGE would override the locale's language.
        shutil.rmtree(os.path.join(self.sandbox.root, "config"), ignore_errors=True)
        h.kana_to_romaji_only(self.sandbox)
        env = {"LC_ALL": locale, "LANGUAGE": ""}
        p = self.start(env=env)
        walk = Walk(self, translation)
        walk.run(p)
        self.assertEqual(p.stop(), 0, p.stderr)
        self.programs.remove(p)
        return walk

    def allowed(self, text):
        return (not ASCII_LETTER.search(text) or text in NAMES or text in ROMAJI or TOOLKIT_CLASS.match(text)
                or text in {"猫", "ねこ", MEANING[LANGUAGE]})

    def test_every_window_speaks_the_language(self):
        english = self.walk("C", None)
        translated = self.walk(LOCALES[LANGUAGE], self.translation)
        t = self.translation.gettext

        # The texts named in the requirement, each in the language, none as in English.
        self.assertEqual(translated.seen["menu"],
                         sorted([t("Practice hiragana and katakana"), t("Practice vocabulary with memory cards")]))
        self.assertEqual(translated.seen["score"], SCORE_AFTER_A_MISTAKE[LANGUAGE])
        self.assertEqual(translated.seen["card score"], SCORE_AFTER_A_MISTAKE[LANGUAGE].split(" (")[0])
        for key in ("menu", "question", "correction", "feedback", "import summary", "progress", "nothing due",
                    "due line"):
            with self.subTest(key):
                self.assertNotEqual(translated.seen[key], english.seen[key])

        patterns = english_patterns(self.translation)
        translations = translated_patterns(self.translation)
        english_texts = {text for text in english.texts if not self.allowed(text)}
        left = sorted("%r (%s)" % (text, where) for text, where in translated.texts.items()
                      if not self.allowed(text)
                      and (text in english_texts
                           or (any(p.match(text) for p in patterns) and not any(p.match(text) for p in translations))))
        self.assertEqual(left, [], "texts on show still in English under %s; mark them for translation "
                         "(_() or translatable=\"yes\") and translate them in po/%s.po"
                         % (LOCALES[LANGUAGE], LANGUAGE))


if __name__ == "__main__":
    unittest.main()
