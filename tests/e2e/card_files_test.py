"""Cards imported through the setup window as a person does it: "Import cards…", the real file
chooser, the progress bar with Cancel while a long file goes in, the summary in the window and
the cards in the list; an Anki package through "Import from Anki" and its preview."""

import os
import subprocess
import unittest

import kf_harness as h

CARDS = [("水", "みず", "water", 0, None)]
LINES = 1000000


class ImportThroughTheWindow(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        self.sandbox.prepare_store(CARDS)
        self.path = os.path.join(self.sandbox.work, "words.tsv")
        with open(self.path, "w", encoding="utf-8") as f:
            f.write("猫\tねこ\tcat\n")
            f.writelines("word%06d\treading %d\ttranslation %d\n" % (i, i, i) for i in range(LINES))

    def choose(self, p, title):
        import pyatspi
        h.type_location(p, self.path, title=title)
        pyatspi.Registry.generateKeyboardEvent(36, None, pyatspi.KEY_PRESSRELEASE)

    @staticmethod
    def present(window, role, name=None):
        """Whether the window shows such a control now: hidden ones are not in the tree."""
        return any(name is None or a.name == name for a in h.find_all(window, role))

    def test_a_long_import_shows_its_progress_and_its_summary(self):
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        setup = p.window("Memory cards setup")
        h.click(setup, "Import cards…")
        self.choose(p, "Import cards")
        # More than half a second of work: the progress bar and its Cancel come.
        h.wait_for(lambda: self.present(setup, "progress bar"), 30, what="the progress bar")
        self.assertTrue(self.present(setup, "push button", "Cancel"))
        summary = h.wait_label(setup, lambda n: n.startswith("Imported "), timeout=120, what="the summary")
        self.assertEqual(summary, "Imported 1,000,001 cards: 1,000,001 new, 0 already there (0 got a picture). "
                                  "0 lines skipped.")
        self.assertFalse(self.present(setup, "progress bar"))
        self.assertEqual(self.sandbox.query("SELECT COUNT(*) FROM cards WHERE is_learning = 1")[0][0], LINES + 1)

        # Cancelled, the same file again changes nothing.
        h.click(setup, "Import cards…")
        self.choose(p, "Import cards")
        h.wait_for(lambda: self.present(setup, "progress bar"), 30, what="the progress bar")
        h.click(setup, "Cancel")
        h.wait_label(setup, lambda n: n == "Import cancelled: the cards are as they were.", timeout=60,
                     what="the cancelled import's summary")
        self.assertEqual(self.sandbox.query("SELECT COUNT(*) FROM cards")[0][0], LINES + 2)
        self.assertEqual(p.stop(), 0)


# Written by the tests' package writer (kf-anki-package), not by the program's reader.
ANKI_DECK = """\
type\t1342697561419\tJapanese\tExpression\tReading\tMeaning\tPicture
note\t1342697561419\t\t猫\tねこ\tcat<br>feline\t<img src="neko.png">
note\t1342697561419\t\t日本[にほん]語[ご]\t\tJapanese\t
media\tneko.png\t%s
"""


class AnkiThroughTheWindow(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        self.sandbox.prepare_store(CARDS)
        self.path = os.path.join(self.sandbox.work, "deck.apkg")
        subprocess.run([os.environ["KF_ANKI_PACKAGE"], self.path, "latest"],
                       input=(ANKI_DECK % h.some_png()).encode(), check=True, timeout=60)

    def test_a_package_is_mapped_previewed_and_imported_with_its_pictures(self):
        import pyatspi
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        setup = p.window("Memory cards setup")
        h.click(setup, "Import cards…")
        h.type_location(p, self.path, title="Import cards")
        pyatspi.Registry.generateKeyboardEvent(36, None, pyatspi.KEY_PRESSRELEASE)

        mapping = p.window("Import from Anki")
        h.wait_label(mapping, lambda n: n == "猫  ·  ねこ  ·  cat; feline  ·  picture neko.png", what="the preview")
        self.assertIn("日本語  ·  にほんご  ·  Japanese", h.label_names(mapping))
        h.click(mapping, "Import")
        summary = h.wait_label(setup, lambda n: n.startswith("Imported "), timeout=60, what="the summary")
        self.assertEqual(summary, "Imported 2 cards: 2 new, 0 already there (0 got a picture). 0 notes skipped.")
        self.assertNotIn("Import from Anki", p.showing_windows())

        h.click(setup, "Edit cards")
        edit = p.window("Memory cards edit")
        h.wait_for(lambda: h.list_words(edit) == ["水", "猫", "日本語"], what="the imported cards in the list")
        [(stored,)] = self.sandbox.query("SELECT imagename FROM cards WHERE hieroglyph = '猫'")
        with open(h.some_png(), "rb") as a, open(os.path.join(self.sandbox.images, stored), "rb") as b:
            self.assertEqual(a.read(), b.read())
        # The picture on show: the row's picture area, as drawn on the display, is no longer the
        # empty one of a card without a picture.
        h.wait_for(lambda: self.picture_area(p, edit, "猫") != self.picture_area(p, edit, "日本語"), 30,
                   what="the imported picture drawn in the row of 猫")
        self.assertEqual(self.picture_area(p, edit, "日本語"), self.picture_area(p, edit, "水"))
        self.assertEqual(p.stop(), 0)

    def picture_area(self, program, window, word):
        """The pixels of the row's picture, captured from the display."""
        import pyatspi
        image = next(c for c in dict(h.list_rows(window))[word] if c is not None and c.getRoleName() == "image")
        x, y, width, height = image.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        window_id = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.popen.pid), "--name",
                                    "^Memory cards edit$"], capture_output=True, text=True).stdout.split()[-1]
        shot = os.path.join(self.sandbox.root, "shot.png")
        subprocess.run(["import", "-window", window_id, shot], check=True)
        return subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "rgb:-"],
                              capture_output=True, check=True).stdout


if __name__ == "__main__":
    unittest.main()
