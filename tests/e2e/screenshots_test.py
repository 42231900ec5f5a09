"""The README's screenshots can be taken again: the script that takes them drives the real
program to each window and writes one picture of each."""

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


class Screenshots(h.ProgramTest):
    def test_one_picture_of_each_window(self):
        self.need_display()
        with tempfile.TemporaryDirectory() as out:
            paths = take_screenshots.take(out)
            self.assertEqual(sorted(os.path.basename(p) for p in paths), sorted(SMALLEST))
            for path in paths:
                width, height, colours = map(int, subprocess.run(
                    ["identify", "-format", "%w %h %k", path], capture_output=True, text=True, check=True).stdout.split())
                least_width, least_height = SMALLEST[os.path.basename(path)]
                self.assertGreaterEqual(width, least_width, path)
                self.assertGreaterEqual(height, least_height, path)
                self.assertGreater(colours, 16, "%s looks blank" % path)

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
