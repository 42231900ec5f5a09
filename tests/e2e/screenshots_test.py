"""The README's screenshots can be taken again: the script that takes them drives the real
program to each window and writes one picture of each. Each set is taken once (the options' and
the romaji shots by the tests of those options)."""

import hashlib
import os
import subprocess
import tempfile
import unittest

import kf_harness as h
import take_screenshots

# The least each window measures, frame included: the card list asks for 1000 by 1000, the
# card quiz for its 256-pixel picture; the menu and the kana quiz are a line of buttons high.
SMALLEST = {"menu.png": (300, 30), "kana-quiz.png": (200, 90), "card-list.png": (1000, 1000),
            "card-quiz.png": (256, 300), "quiz-settings.png": (200, 200), "kana-quiz-combined.png": (200, 110)}
# The card setup is a row of buttons over its switches (with scheduling, the spin button under
# them; with an import, the progress bar or the summary between); the card quiz with nothing
# due keeps the place of its 256-pixel picture.
SCHEDULING_SMALLEST = {"card-setup-scheduling.png": (250, 150), "card-quiz-nothing-due.png": (256, 300)}
# A revealed card over its four grades keeps its picture's 256 pixels, the grades in a row below.
GRADING_SMALLEST = {"card-quiz-grading.png": (256, 330)}
CARD_FILE_SMALLEST = {"card-import-progress.png": (250, 150), "card-import-summary.png": (250, 150)}


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Screenshots(h.ProgramTest):
    def assert_pictures(self, paths, smallest):
        """One picture of each name, none smaller than its least size, none blank."""
        self.assertEqual(sorted(os.path.basename(p) for p in paths), sorted(smallest))
        for path in paths:
            width, height, colours = map(int, subprocess.run(
                ["identify", "-format", "%w %h %k", path], capture_output=True, text=True, check=True).stdout.split())
            least_width, least_height = smallest[os.path.basename(path)]
            self.assertGreaterEqual(width, least_width, path)
            self.assertGreaterEqual(height, least_height, path)
            self.assertGreater(colours, 16, "%s looks blank" % path)

    def test_one_picture_of_each_window(self):
        self.need_display()
        with tempfile.TemporaryDirectory() as out:
            self.assert_pictures(take_screenshots.take(out), SMALLEST)

    def test_the_scheduling_pictures(self):
        self.need_display()
        with tempfile.TemporaryDirectory() as out:
            self.assert_pictures(take_screenshots.take_scheduling(out), SCHEDULING_SMALLEST)

    def test_the_grading_picture(self):
        self.need_display()
        with tempfile.TemporaryDirectory() as out:
            self.assert_pictures(take_screenshots.take_grading(out), GRADING_SMALLEST)

    def test_the_pictures_of_an_import(self):
        self.need_display()
        with tempfile.TemporaryDirectory() as out:
            paths = take_screenshots.take_card_files(out)
            self.assert_pictures(paths, CARD_FILE_SMALLEST)
            progress, summary = map(sha256, paths)
            self.assertNotEqual(progress, summary, "the summary is the progress bar again")

    def test_the_progress_window_in_the_light_and_the_dark_theme(self):
        self.need_display()
        with tempfile.TemporaryDirectory() as out:
            paths = take_screenshots.take_progress(out)
            self.assertEqual([os.path.basename(p) for p in paths], ["progress.png", "progress-dark.png"])
            brightness = []
            for path in paths:
                width, height, colours, mean = subprocess.run(
                    ["convert", path, "-format", "%w %h %k %[fx:mean]", "info:"], capture_output=True, text=True,
                    check=True).stdout.split()
                self.assertGreaterEqual(int(width), 600, path)
                self.assertGreaterEqual(int(height), 500, path)
                self.assertGreater(int(colours), 16, "%s looks blank" % path)
                brightness.append(float(mean))
            self.assertGreater(brightness[0], 0.7, "the light theme")
            self.assertLess(brightness[1], 0.35, "the dark theme")

    def test_the_pictures_in_german_fit_a_laptop_screen(self):
        """The German texts are longer than the English ones: each window still fits 1366 by 768
        but the card list, whose height is its own default of 1000 pixels in every language."""
        self.need_display()
        if not os.path.isdir(os.path.join(os.environ.get("KF_LOCALE_DIR", ""), "de")):
            self.skipTest("no German catalogue under KF_LOCALE_DIR")
        with tempfile.TemporaryDirectory() as out:
            paths = take_screenshots.take_translated(out, "de")
            self.assertEqual(sorted(os.path.basename(p) for p in paths),
                             sorted(shot + ".png" for shot in take_screenshots.TRANSLATED_SHOTS))
            for path in paths:
                width, height, colours = map(int, subprocess.run(
                    ["identify", "-format", "%w %h %k", path], capture_output=True, text=True, check=True).stdout.split())
                self.assertLessEqual(width, 1366, path)
                if not path.endswith("card-list.png"):
                    self.assertLessEqual(height, 768, path)
                self.assertGreater(colours, 16, "%s looks blank" % path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
