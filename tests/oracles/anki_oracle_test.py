#!/usr/bin/python3
"""The Anki package reader against packages written by the npm package anki-apkg-export 4,
which no one here wrote: a legacy package (collection.anki2, a JSON media list, the pictures
under their numbers) with furigana, HTML, entities, sound tags, tags and pictures, read with the
pre-selected mapping of its note type (Front, Back) into the cards it holds, each picture byte
for byte.

Needs node and the package installed in tests/oracles (tools/test does it).
KF_ANKI_READ_TOOL names our side, the small program kf-anki-read.
"""

import base64
import hashlib
import json
import os
import subprocess
import tempfile
import unittest

from node_oracle import ask, run

# Two small pictures: a 1x1 PNG and bytes that only start like a JPEG (the reader copies,
# it does not decode).
PNG = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")
JPEG = b"\xff\xd8\xff\xe0" + bytes(range(256)) * 4

# front, back, tags -> the card expected: word, reading, translation, learning, picture name
CASES = [
    ("猫", "cat", [], ("猫", "", "cat", False, None)),
    ("日本[にほん]語[ご]", "Japanese<br>language", ["learning"], ("日本語", "にほんご", "Japanese; language", True, None)),
    ("<b>犬</b> <img src=\"inu.jpg\" />", "dog", ["animals"], ("犬", "", "dog", False, "inu.jpg")),
    ("鳥[sound:tori.mp3]", "<div>bird</div><div>fowl</div>", [], ("鳥", "", "bird; fowl", False, None)),
    ("魚", "fish &amp; chips <img src=\"sakana.png\">", ["food", "learning"], ("魚", "", "fish & chips", True, "sakana.png")),
    ("お 茶[ちゃ]", "&lt;tea&gt;", [], ("お茶", "おちゃ", "<tea>", False, None)),
]
MEDIA = [("inu.jpg", JPEG), ("sakana.png", PNG), ("unused.png", PNG + b"x")]



class AnkiOracleTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def write_package(self, path):
        request = {
            "path": path,
            "deck": "Oracle deck",
            "cards": [{"front": front, "back": back, "tags": tags} for front, back, tags, _ in CASES],
            "media": [{"name": name, "base64": base64.b64encode(data).decode()} for name, data in MEDIA],
        }
        answer = ask("anki_export_oracle.js", "anki-apkg-export", request, "the Anki tests write packages", timeout=120)
        self.assertTrue(answer["version"].startswith("4."), answer["version"])

    def test_a_package_of_the_independent_writer_reads_into_its_cards(self):
        path = os.path.join(self.folder, "oracle.apkg")
        self.write_package(path)
        ours = json.loads(run([os.environ["KF_ANKI_READ_TOOL"], path], timeout=120))

        self.assertEqual([(t["name"], t["fields"], t["notes"]) for t in ours["note_types"]],
                         [("Oracle deck", ["Front", "Back"], len(CASES))])
        digests = {name: hashlib.sha256(data).hexdigest() for name, data in MEDIA}
        expected = []
        for _, _, _, (word, reading, translation, learning, picture) in CASES:
            expected.append({"word": word, "reading": reading, "translation": translation, "learning": learning,
                             "picture": None if picture is None else {"name": picture, "sha256": digests[picture]}})
        # The writer's note ids come from the clock: compare regardless of order.
        key = lambda card: card["word"]
        self.assertEqual(sorted(ours["cards"], key=key), sorted(expected, key=key))
        self.assertEqual(ours["skipped"], 0)
        self.assertTrue(ours["uses_learning_tag"])

    def test_the_independent_writers_package_cut_short_is_refused(self):
        path = os.path.join(self.folder, "oracle.apkg")
        self.write_package(path)
        with open(path, "rb") as whole:
            data = whole.read()
        with open(path, "wb") as cut:
            cut.write(data[:len(data) - 40])
        done = subprocess.run([os.environ["KF_ANKI_READ_TOOL"], path], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertIn("not an Anki package", done.stderr)
        self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    unittest.main()
