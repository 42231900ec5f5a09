"""Cards imported through the setup window as a person does it: "Import cards…", the real file
chooser, the progress bar with Cancel while a long file goes in, the summary in the window and
the cards in the list."""

import os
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


if __name__ == "__main__":
    unittest.main()
