"""Hostile input to the real program, end to end: search texts typed on the keyboard and pasted
from another program's clipboard, and pictures with awkward names or of the wrong kind chosen
through the real file chooser. Nothing crashes or hangs, a failure ends the program with its
own message and status 1, the card table stays whole, and nothing is written outside the data
home."""

import hashlib
import os
import shutil
import subprocess
import unittest

import kf_harness as h
import kf_tree

SUPPORT = os.path.join(os.environ.get("KF_SOURCE_ROOT", "."), "tests", "support")

CARDS = [("水", "みず", "water", 0, None), ("猫", "ねこ", "cat", 1, None), ("百", "ひゃく", "100%", 0, None)]
ALL = ["水", "猫", "百"]
TABLE = "SELECT id, imagename, hieroglyph, reading, translation, is_learning FROM cards ORDER BY id"
ENTRY_CAPACITY = 65534  # bytes an entry holds; GTK drops the rest of a longer text


words = h.list_words


def press_ctrl(keycode):
    import pyatspi
    control = 37  # X keycode of Control_L
    pyatspi.Registry.generateKeyboardEvent(control, None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(keycode, None, pyatspi.KEY_PRESSRELEASE)
    pyatspi.Registry.generateKeyboardEvent(control, None, pyatspi.KEY_RELEASE)


def press_return():
    import pyatspi
    pyatspi.Registry.generateKeyboardEvent(36, None, pyatspi.KEY_PRESSRELEASE)


class Clipboard:
    """Another program offering the bytes as UTF-8 text on the clipboard while it lives."""

    def __init__(self, folder, data):
        path = os.path.join(folder, "clipboard-content")
        with open(path, "wb") as f:
            f.write(data)
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(SUPPORT, "kf_clipboard.py"), path],
                                        stdout=subprocess.PIPE)
        if self.process.stdout.readline() != b"ready\n":
            raise AssertionError("the clipboard program did not start")

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()


class HostileSearch(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        self.sandbox.prepare_store(CARDS)

    def test_typed_and_pasted_search_texts_leave_the_table_and_the_program_whole(self):
        clipboard_folder = os.path.join(self.sandbox.root, "clipboard")  # the test's own
        os.mkdir(clipboard_folder)
        table = self.sandbox.query(TABLE)
        tree = kf_tree.outside_data_home(self.sandbox, ["clipboard"])

        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        h.click(p.window("Memory cards setup"), "Edit cards")
        edit = p.window("Memory cards edit")
        h.wait_for(lambda: words(edit) == ALL, what="all cards")
        search = h.find(edit, "entry")

        # Each case lists other cards than the one before, so that the wait sees the new search.
        cases = [
            ("typed", "'; DROP TABLE cards; --", None, []),
            ("typed", "%", None, ALL),
            ("pasted", b"ca\xfft", "ca\\FFt", []),  # GTK writes a byte that is no UTF-8 as \FF
            ("typed", "_", None, ALL),
            ("pasted", b"x" * 100000, "x" * ENTRY_CAPACITY, []),  # longer than LIKE takes
            ("typed", "0%", None, ["百"]),
        ]
        for how, text, held, found in cases:
            with self.subTest(how=how, text=text[:30]):
                if how == "typed":
                    h.type_into(search, text, replace=True)
                else:
                    clipboard = Clipboard(clipboard_folder, text)
                    try:
                        h.type_into(search, "", press_return=False, replace=True)
                        press_ctrl(55)  # V
                        h.wait_for(lambda: h.entry_text(search) == held, what="the pasted text in the field")
                        press_return()
                    finally:
                        clipboard.close()
                h.wait_for(lambda: words(edit) == found, what="the cards found")
                self.assertIsNone(p.popen.poll(), p.stderr)

        self.assertEqual(self.sandbox.query(TABLE), table)
        self.assertEqual(p.stop(), 0)
        self.assertEqual(p.stderr, "")
        self.assertEqual(kf_tree.changes(tree, kf_tree.outside_data_home(self.sandbox, ["clipboard"])), [])


class HostilePictures(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        self.sandbox.prepare_store(CARDS)

    def choose(self, p, path):
        """Answers the file chooser. A name with a line feed cannot be typed into its location
        entry, which takes the line feed for Return: the chooser is sent to the picture's folder,
        which holds only the picture, and Open takes the file it selects there."""
        if "\n" not in path:
            h.choose_file(p, path)
            return
        chooser = h.type_location(p, os.path.dirname(path) + "/")
        press_return()
        # Open takes the picture once the chooser has read the folder and selected it; the file
        # list does not show its rows to the accessibility tree, so Open is pressed until the
        # program has the file.
        def chosen():
            if path + "\n" in p.stdout:
                return True
            for button in h.find_all(chooser, "push button"):
                if button.name.startswith("_Open"):
                    button.queryAction().doAction(0)
            return False
        h.wait_for(chosen, 15, interval=0.5, what="the picture chosen with Open")

    def test_awkward_names_and_files_that_are_no_pictures(self):
        png = h.some_png()
        with open(png, "rb") as f:
            content = f.read()
        digest = hashlib.sha256(content).hexdigest()
        table = self.sandbox.query(TABLE)
        cases = [
            # (what, file name, what the file is at Done, stored name or the fatal message)
            ("no extension", "picture", "picture", digest),
            ("only a leading dot", ".png", "picture", digest),
            ("a line feed", "line\nbreak.png", "picture", digest + ".png"),
            ("255 bytes", "a" * 251 + ".png", "picture", digest + ".png"),
            ("255 bytes, most of them the extension", "a." + "b" * 253, "picture",
             "Error copying image to store: File name too long"),
            ("a FIFO", "pipe.png", "fifo", "Error reading image file {path}: Not a regular file"),
            ("a folder by Done", "folder.png", "folder", "Error reading image file {path}: Is a directory"),
        ]
        for number, (what, name, kind, outcome) in enumerate(cases):
            with self.subTest(what):
                path = os.path.join(self.sandbox.root, "pictures-%d" % number, name)
                os.makedirs(os.path.dirname(path))
                if kind == "fifo":
                    os.mkfifo(path)
                else:
                    shutil.copy(png, path)
                tree = kf_tree.outside_data_home(self.sandbox, kf_tree.FILE_CHOOSER_FILES)

                p = self.start()
                h.click(p.window("Menu"), "Practice vocabulary with memory cards")
                h.click(p.window("Memory cards setup"), "Edit cards")
                h.click(p.window("Memory cards edit"), "+")
                editor = p.window("New memory card")
                h.click(editor, "Choose file")
                p.wait_stdout("test\n")
                self.choose(p, path)
                if kind == "folder":
                    os.remove(path)
                    os.mkdir(path)
                word_entry = h.find_all(editor, "text")[0]  # "Hieroglyph", the first entry
                h.type_into(word_entry, "猫", press_return=False)
                h.wait_for(lambda: h.entry_text(word_entry) == "猫", what="the word typed")
                h.click(editor, "Done")

                # The chosen path is printed as it is, a line feed in it included.
                self.assertIn("\ntest\n" + path + "\n", p.stdout)
                if outcome.startswith("Error"):
                    self.assertEqual(p.wait_exit(timeout=15), 1)
                    self.assertEqual(p.stderr, outcome.format(path=path) + "\n")
                    self.assertEqual(self.sandbox.query(TABLE), table)
                    self.assertEqual(os.listdir(self.sandbox.images), [])
                else:
                    h.wait_for(lambda: self.sandbox.query("SELECT imagename FROM cards WHERE hieroglyph = '猫'")
                               == [(outcome,)], what="the card naming the stored picture")
                    self.assertEqual(os.listdir(self.sandbox.images), [outcome])
                    with open(os.path.join(self.sandbox.images, outcome), "rb") as f:
                        self.assertEqual(f.read(), content)
                    self.assertEqual(p.stop(), 0)
                    self.assertEqual(p.stderr, "")
                    # Back to the table as it was, for the next case.
                    self.sandbox.execute("UPDATE cards SET imagename = NULL WHERE hieroglyph = '猫'")
                    self.assertEqual(self.sandbox.query(TABLE), table)
                    shutil.rmtree(self.sandbox.images)

                # The folder is the test's own doing; the program wrote nothing there or elsewhere.
                changed = kf_tree.changes(tree, kf_tree.outside_data_home(self.sandbox, kf_tree.FILE_CHOOSER_FILES))
                self.assertEqual(changed, [os.path.relpath(path, self.sandbox.root)] if kind == "folder" else [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
