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


if __name__ == "__main__":
    unittest.main(verbosity=2)
