#!/usr/bin/python3
"""Takes the README's screenshots of the real program: the menu, the kana quiz, the quiz
settings with the added options, a combined-kana question with the right answer after a
mistake, the card list, the card quiz, the card setup with the card quiz's options and a card
asked by its meaning, a card quiz answer half typed in romaji, a long import's progress bar and
summary in the card setup, the card setup with scheduling on and the scheduled card quiz with
nothing due, and the progress window after a year of reviews in the light and the dark theme,
each cropped to its window, from a card store prepared here with
pictures drawn here. It runs itself again under a display and a session bus of its own as it
imports kf_harness; tools/screenshots builds the program first and sets the environment.

Usage: take_screenshots.py [OUTPUT_FOLDER]   (default: docs/screenshots of the repository),
with tests/support on PYTHONPATH. With `--language de` (or es) first: the menu, the quiz options
and the card list in that language (default folder docs/screenshots/LANGUAGE)."""

import contextlib
import hashlib
import os
import subprocess
import sys
import tempfile
import time

import kf_harness as h
import kf_keyboard as k

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SHOTS = ("menu", "kana-quiz", "quiz-settings", "kana-quiz-combined", "card-list", "card-quiz")
# The card quiz's options: the setup window with both switched on, and a card asked by its meaning.
OPTION_SHOTS = ("card-setup", "card-quiz-meaning")
# Cards in and out: a long import's progress bar in the setup window, then its summary.
CARD_FILE_SHOTS = ("card-import-progress", "card-import-summary")
CARD_FILE_LINES = 1000000
# An Anki deck chosen: the mapping window with its note types, drop-downs and preview.
ANKI_SHOTS = ("anki-import",)
ANKI_DECK = """\
type\t1342697561419\tJapanese (core vocabulary)\tExpression\tReading\tMeaning\tPicture\tAudio
type\t1342697561420\tBasic\tFront\tBack
type\t7\tCloze\tText\tBack Extra
note\t1342697561419\t\t猫\tねこ\tcat<br>feline\t<img src="neko.png">\t[sound:neko.mp3]
note\t1342697561419\t\t日本[にほん]語[ご]\t\tJapanese (language)\t\t
note\t1342697561419\t\t<b>水</b>\tみず\twater\t<img src="mizu.png">\t
note\t1342697561419\t\t山\tやま\tmountain\t\t
note\t1342697561420\t\t電車[でんしゃ]\ttrain<div>railway</div>
note\t1342697561420\t\t駅[えき]\tstation
note\t7\t\t{{c1::東京}}は日本の首都です。\t
media\tneko.png\t%(picture)s
media\tmizu.png\t%(picture)s
"""
# The card quiz answered in romaji, the last letter still waiting.
ROMAJI_SHOTS = ("card-quiz-romaji",)
# Scheduling: the setup window with it on, and the card quiz with nothing due.
SCHEDULING_SHOTS = ("card-setup-scheduling", "card-quiz-nothing-due")
SCHEDULING = "Schedule reviews (spaced repetition)"
# Grading oneself: a card's answer shown with scheduling on, the four grades with their waits.
GRADING_SHOTS = ("card-quiz-grading",)
HOW_YOU_ANSWER = "How you answer"
SHOW_THE_ANSWER = "Show the answer, then grade yourself"
UNDO = "Take back answers (Undo, Ctrl+Z)"
# The progress window after a month of reviews, in the light theme and in the dark one.
PROGRESS_SHOTS = ("progress", "progress-dark")
ROMAJI_INPUT = "Type kana as romaji (neko → ねこ)"
MEANING_PROMPT = "Ask cards without a picture by their meaning"
READING_ACCEPTED = "Accept the reading as an answer"
PAPER = "#f6f1e6"
# ImageMagick drawings, 256 by 256 pixels, simple shapes only.
DRAWINGS = {
    "cat": ["-fill", "#e8954a", "-draw", "polygon 62,118 80,40 120,92", "-draw", "polygon 194,118 176,40 136,92",
            "-draw", "circle 128,140 128,50", "-fill", "#2b2b2b", "-draw", "circle 96,128 96,114",
            "-draw", "circle 160,128 160,114", "-fill", "#d9576b", "-draw", "polygon 118,156 138,156 128,168"],
    "fish": ["-fill", "#4a86c8", "-draw", "ellipse 112,128 76,44 0,360",
             "-draw", "polygon 178,128 232,88 232,168", "-fill", "white", "-draw", "circle 72,116 72,104",
             "-fill", "#1d1d1d", "-draw", "circle 72,116 72,110"],
    "tree": ["-fill", "#8a5a34", "-draw", "rectangle 114,140 142,226",
             "-fill", "#4f9d4a", "-draw", "circle 128,104 128,30"],
    "mountain": ["-fill", "#7d8794", "-draw", "polygon 20,220 112,56 204,220",
                 "-fill", "#9aa3ad", "-draw", "polygon 120,220 184,104 240,220",
                 "-fill", "white", "-draw", "polygon 84,106 112,56 140,106 124,96 112,110 98,96"],
    "house": ["-fill", "#c9a46c", "-draw", "rectangle 60,120 196,220",
              "-fill", "#b5433a", "-draw", "polygon 40,128 128,44 216,128",
              "-fill", "#5b3b24", "-draw", "rectangle 112,160 144,220"],
    "flower": ["-fill", "#4f9d4a", "-draw", "rectangle 124,140 132,232",
               "-fill", "#e46a9c", "-draw", "circle 128,72 128,44", "-draw", "circle 128,136 128,108",
               "-draw", "circle 96,104 96,76", "-draw", "circle 160,104 160,76",
               "-fill", "#f2c230", "-draw", "circle 128,104 128,86"],
}
# (word, reading, translation, learning, drawing)
CARDS = [("猫", "ねこ", "cat", 1, "cat"), ("魚", "さかな", "fish", 1, "fish"), ("木", "き", "tree", 0, "tree"),
         ("山", "やま", "mountain", 0, "mountain"), ("家", "いえ", "house", 0, "house"),
         ("花", "はな", "flower", 1, "flower")]

ROMAJI = ("a i u e o ka ki ku ke ko sa si su se so ta ti tu te to na ni nu ne no ha hi hu he ho "
          "ma mi mu me mo ya yu yo ra ri ru re ro wa wo n").split()
HIRAGANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
KATAKANA = "".join(chr(ord(c) + 0x60) for c in HIRAGANA)
ANSWERS = ({"Name corresponding romaji for hiragana " + kana: romaji for kana, romaji in zip(HIRAGANA, ROMAJI)}
           | {"Name corresponding romaji for katakana " + kana: romaji for kana, romaji in zip(KATAKANA, ROMAJI)}
           | {"Name corresponding hiragana for " + romaji: kana for kana, romaji in zip(HIRAGANA, ROMAJI)}
           | {"Name corresponding katakana for " + romaji: kana for kana, romaji in zip(KATAKANA, ROMAJI)})
# With combined kana and Hepburn romaji on: the combined hiragana and the Hepburn spellings.
HEPBURN = {"si": "shi", "ti": "chi", "tu": "tsu", "hu": "fu"}
COMBINED = {base + small: {"s": "sh", "t": "ch"}.get(consonant, consonant + "y") + vowel
            for consonant, base in zip("k s t n h m r".split(), "きしちにひみり")
            for small, vowel in zip("ゃゅょ", "auo")}
SPELT = {kana: HEPBURN.get(romaji, romaji) for kana, romaji in zip(HIRAGANA, ROMAJI)} | COMBINED
SPELT_ANSWERS, COMBINED_LINES = {}, set()
for _kana, _romaji in SPELT.items():
    _katakana = "".join(chr(ord(c) + 0x60) for c in _kana)
    _lines = {"Name corresponding romaji for hiragana " + _kana: _romaji,
              "Name corresponding romaji for katakana " + _katakana: _romaji,
              "Name corresponding hiragana for " + _romaji: _kana,
              "Name corresponding katakana for " + _romaji: _katakana}
    SPELT_ANSWERS |= _lines
    if _kana in COMBINED:
        COMBINED_LINES |= set(_lines)


def prepare_store(sandbox, scratch):
    """The program creates its store; the cards go in with pictures stored as the card editor
    stores them, under the SHA-256 of their bytes."""
    sandbox.prepare_store([])
    os.makedirs(sandbox.images)
    rows = []
    for word, reading, translation, learning, drawing in CARDS:
        drawn = os.path.join(scratch, drawing + ".png")
        subprocess.run(["convert", "-size", "256x256", "xc:" + PAPER, "-stroke", "none", *DRAWINGS[drawing],
                        drawn], check=True)
        with open(drawn, "rb") as f:
            content = f.read()
        name = hashlib.sha256(content).hexdigest() + ".png"
        with open(os.path.join(sandbox.images, name), "wb") as f:
            f.write(content)
        rows.append((word, reading, translation, learning, name))
    sandbox.add_cards(rows)


def window_id(program, title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.popen.pid), "--name",
                          "^%s$" % title], capture_output=True, text=True).stdout.split()
    if not out:
        raise AssertionError("no window %r on the display" % title)
    return int(out[-1])


def activate(program, title):
    """Gives the window the keyboard, as a desktop's window manager does with the window shown:
    with none here, only the presented menu would be active."""
    import pyatspi
    from Xlib import X, display, error

    def focus():
        d = display.Display()
        try:
            d.create_resource_object("window", window_id(program, title)).set_input_focus(X.RevertToParent,
                                                                                        X.CurrentTime)
            d.sync()
        except error.XError:
            pass  # not mapped yet
        finally:
            d.close()
        time.sleep(0.1)
        return program.window(title).getState().contains(pyatspi.STATE_ACTIVE)
    h.wait_for(focus, what="the window %r active" % title)
    return program.window(title)


def capture(program, title, path):
    time.sleep(0.5)  # the last change drawn
    subprocess.run(["import", "-window", str(window_id(program, title)), path], check=True)
    # A thin frame, since the windows have no decoration without a window manager.
    subprocess.run(["convert", path, "-bordercolor", "#9a9a9a", "-border", "1", "-strip", path], check=True)


def switch_on(window, name):
    import pyatspi
    switch = h.find(window, "check box", name)
    if not switch.getState().contains(pyatspi.STATE_CHECKED):
        switch.queryAction().doAction(0)
    h.wait_for(lambda: switch.getState().contains(pyatspi.STATE_CHECKED), what="%r on" % name)


def near_miss(right):
    """The right answer with one slip the quiz explains: capitals, or the other kana script."""
    if right.isascii():
        return right.upper()
    return "".join(chr(ord(c) + (0x60 if c < "\u30a0" else -0x60)) for c in right)


def answer(text):
    k.type_text(text)
    k.press(k.RETURN)


class Session:
    """A sandbox holding the shots' store, and the program started in it."""

    def __init__(self):
        self.sandbox = h.Sandbox()
        self.program = None

    def start(self, env=None):
        self.program = self.sandbox.start(env=env)
        return self.program


@contextlib.contextmanager
def session(out):
    """Yields a Session whose store is prepared; the program it started must end with status 0,
    and is stopped and the sandbox removed whatever happened."""
    os.makedirs(out, exist_ok=True)
    shots = Session()
    try:
        with tempfile.TemporaryDirectory() as scratch:
            prepare_store(shots.sandbox, scratch)
        yield shots
        if shots.program is not None and shots.program.stop() != 0:
            raise AssertionError("the program ended with %s: %s"
                                 % (shots.program.popen.returncode, shots.program.stderr))
    finally:
        if shots.program is not None:
            shots.program.stop()
        shots.sandbox.cleanup()


def take(out):
    with session(out) as shots:
        sandbox = shots.sandbox
        program = shots.start()
        menu = program.window("Menu")
        h.wait_for(lambda: k.focused(menu), what="the menu's focus")
        capture(program, "Menu", os.path.join(out, "menu.png"))

        h.click(menu, "Practice hiragana and katakana")
        h.click(program.window("Guessing settings"), "Start!")
        quiz = activate(program, "Guessing")
        for right in (True, False):
            line = h.wait_label(quiz, lambda n: n in ANSWERS, what="a question")
            answer(ANSWERS[line] if right else "?")
            h.wait_for(lambda: h.entry_text(h.find(quiz, "text")) == "", what="the answer taken")
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|1 (50.00%)", what="the score")
        capture(program, "Guessing", os.path.join(out, "kana-quiz.png"))

        # The added options: combined kana, Hepburn romaji and the right answer after a mistake.
        h.click(quiz, "go back")
        settings = program.window("Guessing settings")
        for name in ("Combined kana (きゃ, しゅ)", "Hepburn romaji (shi, chi, tsu, fu)",
                     "Show the right answer after a mistake"):
            switch_on(settings, name)
        capture(program, "Guessing settings", os.path.join(out, "quiz-settings.png"))
        h.click(settings, "Start!")
        # Shown again, the window may still count itself active from before: the pointer in the
        # corner every window covers sends the keys to the window on top, the quiz.
        k.park_pointer()
        quiz = activate(program, "Guessing")
        k.wait_focus(quiz, "text", "Answer")
        # Near misses until a combined sign is asked: the line under the entry tells why.
        for _ in range(200):
            line = h.wait_label(quiz, lambda n: n in SPELT_ANSWERS, what="a question")
            answer(near_miss(SPELT_ANSWERS[line]))
            h.wait_for(lambda: h.entry_text(h.find(quiz, "text")) == "", what="the answer taken")
            if h.wait_label(quiz, lambda n: n in SPELT_ANSWERS, what="a question") in COMBINED_LINES:
                break
        h.wait_label(quiz, lambda n: n.startswith("Incorrect! It was "), what="the right answer line")
        capture(program, "Guessing", os.path.join(out, "kana-quiz-combined.png"))

        h.click(quiz, "go back")
        h.click(program.window("Guessing settings"), "go back")
        h.click(program.window("Menu"), "Practice vocabulary with memory cards")
        h.click(program.window("Memory cards setup"), "Edit cards")
        cards = activate(program, "Memory cards edit")
        h.wait_for(lambda: len(h.find_all(cards, "list item")) == len(CARDS), what="every card listed")
        capture(program, "Memory cards edit", os.path.join(out, "card-list.png"))

        # The quiz picks a random learning card: with one left, its first card is known.
        sandbox.execute("UPDATE cards SET is_learning = (hieroglyph = '猫')")
        h.click(cards, "go back")
        h.click(program.window("Memory cards setup"), "start game")
        game = activate(program, "Memory cards game")
        answer("猫")
        h.wait_label(game, lambda n: n == "Correct|Incorrect: 1|0", what="the right word counted")
        answer("ねこ")  # the reading, not the word
        h.wait_label(game, lambda n: n == "Incorrect! It was 猫 reading as ねこ with meaning cat", what="the feedback")
        capture(program, "Memory cards game", os.path.join(out, "card-quiz.png"))

    return [os.path.join(out, shot + ".png") for shot in SHOTS]


def take_options(out):
    """The card quiz's two options switched on in the setup window, then the only learning card,
    a word without a picture, asked by its meaning and answered by its reading."""
    import pyatspi
    with session(out) as shots:
        sandbox = shots.sandbox
        sandbox.execute("UPDATE cards SET is_learning = 0")
        sandbox.add_cards([("水", "みず", "water;cold water", 1, None)])
        program = shots.start()
        h.click(program.window("Menu"), "Practice vocabulary with memory cards")
        setup = activate(program, "Memory cards setup")
        for name in (MEANING_PROMPT, READING_ACCEPTED):
            box = h.find(setup, "check box", name)
            box.queryAction().doAction(0)
            h.wait_for(lambda: box.getState().contains(pyatspi.STATE_CHECKED), what="%r on" % name)
        capture(program, "Memory cards setup", os.path.join(out, "card-setup.png"))

        h.click(setup, "start game")
        game = activate(program, "Memory cards game")
        h.wait_label(game, lambda n: n == "water;cold water", what="the meaning asked")
        entry = h.find(game, "text")
        k.type_into_entry(entry, "みず")  # the reading, taken with its option on
        k.press(k.RETURN)
        h.wait_label(game, lambda n: n == "Correct|Incorrect: 1|0", what="the reading counted")
        capture(program, "Memory cards game", os.path.join(out, "card-quiz-meaning.png"))

    return [os.path.join(out, shot + ".png") for shot in OPTION_SHOTS]


def take_romaji(out):
    """Romaji typed for the cat's reading with that option on: "nek", of which "ne" is ね and the k
    waits for the next key."""
    with session(out) as shots:
        sandbox = shots.sandbox
        sandbox.execute("UPDATE cards SET is_learning = (hieroglyph = '猫')")
        program = shots.start()
        h.click(program.window("Menu"), "Practice vocabulary with memory cards")
        setup = activate(program, "Memory cards setup")
        for name in (READING_ACCEPTED, ROMAJI_INPUT):
            switch_on(setup, name)
        h.click(setup, "start game")
        game = activate(program, "Memory cards game")
        entry = h.find(game, "text", "Type the word, or its reading in romaji")
        k.wait_focus(game, "text", entry.name)
        for key, shown in (("n", "n"), ("e", "ね"), ("k", "ねk")):
            k.type_text(key)
            h.wait_for(lambda: h.entry_text(entry) == shown, 5, what="%r on screen" % shown)
        capture(program, "Memory cards game", os.path.join(out, "card-quiz-romaji.png"))

    return [os.path.join(out, shot + ".png") for shot in ROMAJI_SHOTS]


def take_card_files(out):
    """A word list of a million lines imported through "Import cards…" and the file chooser: the
    setup window with the progress bar and Cancel, then with the summary."""
    import pyatspi
    with session(out) as shots:
        sandbox = shots.sandbox
        path = os.path.join(sandbox.work, "words.tsv")
        with open(path, "w", encoding="utf-8") as f:
            f.writelines("word%07d\treading %d\ttranslation %d\n" % (i, i, i) for i in range(CARD_FILE_LINES))
        program = shots.start()
        h.click(program.window("Menu"), "Practice vocabulary with memory cards")
        setup = activate(program, "Memory cards setup")
        h.click(setup, "Import cards…")
        h.type_location(program, path, title="Import cards")
        pyatspi.Registry.generateKeyboardEvent(36, None, pyatspi.KEY_PRESSRELEASE)
        h.wait_for(lambda: h.find_all(setup, "progress bar"), 30, what="the progress bar")
        capture(program, "Memory cards setup", os.path.join(out, "card-import-progress.png"))
        h.wait_label(setup, lambda n: n.startswith("Imported "), timeout=120, what="the summary")
        capture(program, "Memory cards setup", os.path.join(out, "card-import-summary.png"))

    return [os.path.join(out, shot + ".png") for shot in CARD_FILE_SHOTS]


def take_anki_import(out):
    """An Anki deck of three note types chosen through "Import cards…" and the file chooser:
    "Import from Anki" with its pre-selected fields and the preview of each note type."""
    import pyatspi
    tool = os.environ.get("KF_ANKI_PACKAGE") or os.path.join(ROOT, "build", "tests", "support", "kf-anki-package")
    with session(out) as shots:
        sandbox = shots.sandbox
        path = os.path.join(sandbox.work, "Japanese core.apkg")
        subprocess.run([tool, path, "latest"], input=(ANKI_DECK % {"picture": h.some_png()}).encode(), check=True)
        program = shots.start()
        h.click(program.window("Menu"), "Practice vocabulary with memory cards")
        setup = activate(program, "Memory cards setup")
        h.click(setup, "Import cards…")
        h.type_location(program, path, title="Import cards")
        pyatspi.Registry.generateKeyboardEvent(36, None, pyatspi.KEY_PRESSRELEASE)
        mapping = program.window("Import from Anki")
        h.wait_label(mapping, lambda n: n.startswith("猫"), what="the preview")
        capture(program, "Import from Anki", os.path.join(out, "anki-import.png"))
        h.click(mapping, "Cancel")
    return [os.path.join(out, shot + ".png") for shot in ANKI_SHOTS]


def take_scheduling(out):
    """Scheduling switched on; two of the three learning cards answered right half a minute ago
    (due again in nine and a half minutes), the third, new, answered right in the quiz: nothing
    is due then."""
    review_card = os.environ.get("KF_REVIEW_CARD") or os.path.join(
        os.path.dirname(os.path.dirname(h.BINARY)), "tests", "support", "kf-review-card")
    with session(out) as shots:
        sandbox = shots.sandbox
        answered = int(time.time() * 1000) - 30 * 1000
        for (card_id,) in sandbox.query("SELECT id FROM cards WHERE hieroglyph IN ('魚', '花')"):
            subprocess.run([review_card, sandbox.database, str(card_id), str(answered), "3"], check=True)
        program = shots.start()
        h.click(program.window("Menu"), "Practice vocabulary with memory cards")
        setup = activate(program, "Memory cards setup")
        switch_on(setup, SCHEDULING)
        capture(program, "Memory cards setup", os.path.join(out, "card-setup-scheduling.png"))

        h.click(setup, "start game")
        game = activate(program, "Memory cards game")
        h.wait_label(game, lambda n: n == "Due: 0 · New: 1", what="the one new card")
        entry = h.find(game, "text")
        k.wait_focus(game, "text", entry.name)
        k.type_into_entry(entry, "猫")
        k.press(k.RETURN)
        h.wait_for(lambda: "Nothing is due now. The next card is due in 9 minutes." in h.visible_labels(game),
                   what="nothing due")
        capture(program, "Memory cards game", os.path.join(out, "card-quiz-nothing-due.png"))

    return [os.path.join(out, shot + ".png") for shot in SCHEDULING_SHOTS]


def choose(window, row, item):
    """The drop-down of `row` opened with its button, `item` picked with the keyboard."""
    import pyatspi
    button = h.find(window, "push button", row)
    # A window that was only made visible gets its key events from under the pointer.
    k.park_pointer()
    button.queryAction().doAction(0)
    focused = lambda a: a.getState().contains(pyatspi.STATE_FOCUSED)
    h.wait_for(lambda: any(focused(a) for a in h.find_all(window, "list item")), 5, what="the list of %r" % row)
    items = h.find_all(window, "list item")
    target = next(n for n, i in enumerate(items) if item in [c.name for c in h.find_all(i, "label")])
    at = next(n for n, i in enumerate(items) if focused(i))
    k.press(116, target - at)  # Down
    k.press(k.RETURN)
    h.wait_for(lambda: item in button.description, 5, what="%r chosen" % item)


def take_grading(out):
    """Scheduling and Undo on and the answer shown, the one learning card new: its answer revealed
    over the four grades, each with the wait it gives, and Undo greyed out below the score."""
    with session(out) as shots:
        shots.sandbox.execute("UPDATE cards SET is_learning = (hieroglyph = '猫')")
        program = shots.start()
        h.click(program.window("Menu"), "Practice vocabulary with memory cards")
        setup = activate(program, "Memory cards setup")
        switch_on(setup, SCHEDULING)
        switch_on(setup, UNDO)
        choose(setup, HOW_YOU_ANSWER, SHOW_THE_ANSWER)
        h.click(setup, "start game")
        game = activate(program, "Memory cards game")
        h.click(game, "Show answer")
        k.wait_focus(game, "push button", "Good, 10 min")
        h.wait_for(lambda: "ねこ" in h.visible_labels(game), what="the answer shown")
        capture(program, "Memory cards game", os.path.join(out, "card-quiz-grading.png"))
    return [os.path.join(out, shot + ".png") for shot in GRADING_SHOTS]


def take_progress(out):
    """A year of reviews of sixty cards being learnt, the last month busiest, seen in the progress
    window with scheduling on, once in each theme."""
    import datetime
    import kf_schedule
    for shot, theme in zip(PROGRESS_SHOTS, ("Adwaita", "Adwaita:dark")):
        with session(out) as shots:
            sandbox = shots.sandbox
            # Each with a picture's name, so that the window counts every one: it counts the cards
            # the quiz can ask.
            sandbox.add_cards([("語%d" % i, "ご%d" % i, "word %d" % i, 1, "word%d.png" % i) for i in range(57)])
            now = datetime.datetime.now().astimezone()
            kf_schedule.seed_month(sandbox, now)
            kf_schedule.seed_year(sandbox, now)
            program = shots.start(env={"GTK_THEME": theme})
            h.click(program.window("Menu"), "Practice vocabulary with memory cards")
            # The year's calendar and the days in a row are shown with scheduling on.
            setup = program.window("Memory cards setup")
            switch_on(setup, SCHEDULING)
            h.click(setup, "Progress")
            window = activate(program, "Progress")
            h.wait_label(window, lambda n: n.startswith("Right on the first try, last 7 days: "), what="the retention")
            h.wait_label(window, lambda n: n.startswith("Days in a row: "), what="the days in a row")
            capture(program, "Progress", os.path.join(out, shot + ".png"))
    return [os.path.join(out, shot + ".png") for shot in PROGRESS_SHOTS]


def take_fit(out):
    """The year of reviews of take_progress and forty more cards' learnt over half a year, the
    scheduler fitted to them in the progress window: the figures and the choice after the fit."""
    import datetime
    import kf_schedule
    with session(out) as shots:
        sandbox = shots.sandbox
        sandbox.add_cards([("語%d" % i, "ご%d" % i, "word %d" % i, 1, "word%d.png" % i) for i in range(57)])
        now = datetime.datetime.now().astimezone()
        kf_schedule.seed_month(sandbox, now)
        kf_schedule.seed_year(sandbox, now)
        kf_schedule.seed_learner(sandbox, now)
        program = shots.start()
        h.click(program.window("Menu"), "Practice vocabulary with memory cards")
        setup = program.window("Memory cards setup")
        switch_on(setup, SCHEDULING)
        h.click(setup, "Progress")
        window = activate(program, "Progress")
        h.wait_label(window, lambda n: (n or "").startswith("Fitting can learn from "), what="the fit's line")
        h.click(window, "Fit to my reviews")
        h.wait_label(window, lambda n: (n or "").startswith("Log loss: "), timeout=60, what="the figures")
        h.find(window, "push button", "Use these parameters")
        capture(program, "Progress", os.path.join(out, "progress-fit.png"))
    return [os.path.join(out, "progress-fit.png")]


# The windows whose texts grow most in another language: the menu, both sets of quiz options and
# the card list.
TRANSLATED_SHOTS = ("menu", "quiz-settings", "card-setup", "card-list")
LOCALES = {"de": "de_DE.UTF-8", "es": "es_ES.UTF-8"}
# The cards' meanings as a learner of that language writes them.
MEANINGS = {"de": {"cat": "Katze", "fish": "Fisch", "tree": "Baum", "mountain": "Berg", "house": "Haus",
                   "flower": "Blume"},
            "es": {"cat": "gato", "fish": "pez", "tree": "árbol", "mountain": "montaña", "house": "casa",
                   "flower": "flor"}}


def take_translated(out, language):
    """The menu, the kana quiz's and the card quiz's options all switched on, and the card list,
    with the program in the language (de or es), its texts from the build tree's catalogues."""
    import gettext
    locale_dir = os.environ.setdefault("KF_LOCALE_DIR", os.path.join(ROOT, "build", "po"))
    t = gettext.translation("kotoba-flashdeck", locale_dir, languages=[language]).gettext
    with session(out) as shots:
        # LANGUAGE would override the locale's language.
        shots.sandbox.env.update(LC_ALL=LOCALES[language], LANGUAGE="")
        for english, meaning in MEANINGS[language].items():
            shots.sandbox.execute("UPDATE cards SET translation = ? WHERE translation = ?", (meaning, english))
        program = shots.start()
        menu = program.window(t("Menu"))
        h.wait_for(lambda: k.focused(menu), what="the menu's focus")
        capture(program, t("Menu"), os.path.join(out, "menu.png"))
        h.click(menu, t("Practice hiragana and katakana"))
        settings = program.window(t("Guessing settings"))
        for name in ("Voiced kana (が, ぱ)", "Combined kana (きゃ, しゅ)", "Hepburn romaji (shi, chi, tsu, fu)",
                     "Show the right answer after a mistake"):
            switch_on(settings, t(name))
        capture(program, t("Guessing settings"), os.path.join(out, "quiz-settings.png"))
        h.click(settings, t("go back"))
        h.click(program.window(t("Menu")), t("Practice vocabulary with memory cards"))
        setup = program.window(t("Memory cards setup"))
        for name in (MEANING_PROMPT, READING_ACCEPTED, ROMAJI_INPUT):
            switch_on(setup, t(name))
        capture(program, t("Memory cards setup"), os.path.join(out, "card-setup.png"))
        h.click(setup, t("Edit cards"))
        cards = activate(program, t("Memory cards edit"))
        h.wait_for(lambda: len(h.find_all(cards, "list item")) == len(CARDS), what="every card listed")
        capture(program, t("Memory cards edit"), os.path.join(out, "card-list.png"))
    return [os.path.join(out, shot + ".png") for shot in TRANSLATED_SHOTS]


def main():
    h.BINARY = os.environ.get("KF_BINARY") or os.path.join(ROOT, "build", "src", "kotoba-flashdeck")
    args = sys.argv[1:]
    language = None
    if args[:1] == ["--language"]:
        language, args = args[1], args[2:]
    # `--only NAME...`: only those sets (take, options, scheduling, grading, ...), for a window that changed.
    only = None
    if args[:1] == ["--only"]:
        only, args = args[1].split(","), args[2:]
    out = args[0] if args else os.path.join(ROOT, "docs", "screenshots", *([language] if language else []))
    if only:
        sets = {name[len("take_"):]: fn for name, fn in globals().items() if name.startswith("take_")}
        sets["take"] = take
        paths = [p for name in only for p in sets[name](out)]
    else:
        paths = take_translated(out, language) if language else take(out) + take_options(out) + take_romaji(out) + take_card_files(out) + take_anki_import(out) + take_scheduling(out) + take_grading(out) + take_progress(out) + take_fit(out)
    for path in paths:
        print(path)


if __name__ == "__main__":
    main()
