#!/usr/bin/python3
"""Our Mnemosyne cards package against Mnemosyne 2.9 itself (Debian's package mnemosyne, driven
through its own library with no display): our package, pictures and all, imported into a fresh
Mnemosyne data folder gives back every card's word, reading and translation and every picture in
its media folder; a package Mnemosyne exported from cards it imported from text comes back
through our reader with the same words and pictures; and our writer then our reader keep every
text and picture byte for byte, and the "learning" tag.

KF_MNEMOSYNE_CARDS_TOOL names our side, the small program kf-mnemosyne-cards.
"""

import os
import re
import shutil
import tempfile
import unittest

from mnemosyne_harness import (ReadRefused, import_into_mnemosyne, import_tsv_into_mnemosyne, make_our_cards, png,
                               read_our_cards, require_mnemosyne, run_mnemosyne, sha256)

IMG_AT_END = re.compile(r'(?: ?)<img src="([^"]+)">\Z')

# Texts that a careless writer or reader would change: markup characters, quotes, line breaks of
# both kinds, tabs, spaces at either end, characters beyond the basic plane.
AWKWARD_CARDS = [
    ("猫", "ねこ", "cat", True),
    ("犬", "いぬ", "", True),
    ("日本語", "にほんご", 'Japanese & <b>bold</b> "quoted" \'single\' a<b', False),
    ("改行", "かいぎょう", "line one\nline two\r\nline three\rend", False),
    ("  空白 ", " くうはく  ", "\tspaced\t ", True),
    ("絵文字😀", "", "emoji 🎌 and U+10FFFF \U0010FFFF", False),
    ("&amp;", "&lt;", "&#13; stays text", False),
]


def awkward_cards(folder, generated=300):
    """The awkward cards, the first two sharing one picture, and `generated` plain ones, every
    third with a picture of its own; each picture a PNG file in folder."""
    def picture(name, content):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    shared = picture("shared.png", png(0))
    cards = []
    for n, (word, reading, translation, with_picture) in enumerate(AWKWARD_CARDS):
        own = shared if n < 2 else picture("awkward-%d.png" % n, png(1000 + n))
        cards.append({"word": word, "reading": reading, "translation": translation,
                      "picture": own if with_picture else "", "learning": n % 2 == 0})
    for n in range(generated):
        cards.append({"word": "単語%d" % n, "reading": "たんご%d" % n, "translation": "word %d" % n,
                      "picture": picture("picture-%d.png" % n, png(n + 1, size=4 + n % 7)) if n % 3 == 0 else "",
                      "learning": n % 5 == 0})
    return cards


def picture_bytes(path):
    if not path:
        return None
    with open(path, "rb") as f:
        return f.read()


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kf-mnemosyne-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def subfolder(self, name):
        full = os.path.join(self.folder, name)
        os.makedirs(full, exist_ok=True)
        return full

    def path(self, *parts):
        full = os.path.join(self.folder, *parts)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        return full


class OurPackageInMnemosyne(Folder):
    @classmethod
    def setUpClass(cls):
        require_mnemosyne()

    def test_every_card_text_and_picture_arrives(self):
        cards = awkward_cards(self.subfolder("pictures"))
        package = self.path("cards.cards")
        make_our_cards(package, cards)
        report = import_into_mnemosyne(package, "Mnemosyne2Cards", self.path("mnemosyne", "data"))
        self.assertEqual(report["errors"], [])
        self.assertEqual(len(report["facts"]), len(cards))
        # What Mnemosyne shows on import, and splits at the first colon of each line.
        self.assertEqual(sorted(report["metadata_shown"][0]),
                         ["author_email", "author_name", "card_set_name", "date", "notes", "revision", "tags"])
        facts = {fact["data"]["f"]: fact for fact in report["facts"]}
        wrong = []
        for card in cards:
            fact = facts.get(card["word"])
            if fact is None:
                wrong.append("%r is not in Mnemosyne" % card["word"])
                continue
            data = fact["data"]
            meaning = data.get("m_1", "")
            picture = picture_bytes(card["picture"])
            if picture is not None:
                img = IMG_AT_END.search(meaning)
                if img is None:
                    wrong.append("%r: no picture at the end of %r" % (card["word"], meaning))
                    continue
                media = report["media"].get(img.group(1))
                if media is None or media["sha256"] != sha256(picture):
                    wrong.append("%r: picture %s is %s in the media folder" % (card["word"], img.group(1), media))
                meaning = meaning[:img.start()]
            got = (data.get("p_1", ""), meaning)
            if got != (card["reading"], card["translation"]):
                wrong.append("%r: Mnemosyne has %r, we wrote %r" % (card["word"], got,
                                                                     (card["reading"], card["translation"])))
            # Two new cards, recognition and production, tagged as ours were.
            self.assertEqual(sorted((c["type"], c["view"], c["grade"]) for c in fact["cards"]),
                             [("3", "3.1", -1), ("3", "3.2", -1)], card["word"])
            tags = {tuple(c["tags"]) for c in fact["cards"]}
            if tags != {("learning",) if card["learning"] else ("__UNTAGGED__",)}:
                wrong.append("%r: tags %s" % (card["word"], tags))
        self.assertEqual(wrong[:20], [], "%d cards differ" % len(wrong))

    def test_a_second_export_updates_the_facts_it_made(self):
        cards = awkward_cards(self.subfolder("pictures"), generated=20)
        first, second = self.path("first.cards"), self.path("second.cards")
        make_our_cards(first, cards)
        cards[0]["translation"] = "a cat, changed"
        make_our_cards(second, cards)
        report = run_mnemosyne(self.path("mnemosyne", "data"), [
            {"import": first, "format": "Mnemosyne2Cards"}, {"import": second, "format": "Mnemosyne2Cards"}])
        self.assertEqual(report["errors"], [])
        self.assertEqual(len(report["facts"]), len(cards))
        cat = next(fact for fact in report["facts"] if fact["data"]["f"] == "猫")
        self.assertEqual(IMG_AT_END.sub("", cat["data"]["m_1"]), "a cat, changed")
        tag_names = {tag for fact in report["facts"] for card in fact["cards"] for tag in card["tags"]}
        self.assertEqual(tag_names, {"learning", "__UNTAGGED__"})


class MnemosynePackageInOurs(Folder):
    @classmethod
    def setUpClass(cls):
        require_mnemosyne()

    def test_words_and_pictures_come_back(self):
        # Cards Mnemosyne made from its own text import: vocabulary lines of three fields and
        # front-to-back lines of two, pictures beside the file and in a folder below it, and a
        # second file whose cards Mnemosyne tags "learning".
        pictures = {"top.png": png(7), "pics/deep.png": png(8, size=9), "pics/sub/deeper.png": png(9, size=3)}
        for name, content in pictures.items():
            with open(self.path("texts", name), "wb") as f:
                f.write(content)
        plain = [("猫", "ねこ", "cat", "top.png"), ("犬", "いぬ", "dog", None), ("鳥", "とり", "bird", "pics/deep.png")]
        front_back = [("本", "book", "pics/sub/deeper.png"), ("水", "water", None)]
        learning = [("魚", "さかな", "fish", "top.png"), ("花", "はな", "flower", None)]

        def line(fields, picture):
            fields = list(fields)
            if picture:
                fields[-1] += ' <img src="%s">' % picture
            return "\t".join(fields) + "\n"

        with open(self.path("texts", "plain.tsv"), "w", encoding="utf-8") as f:
            f.writelines(line(c[:3], c[3]) for c in plain)
            f.writelines(line(c[:2], c[2]) for c in front_back)
        with open(self.path("texts", "learning.tsv"), "w", encoding="utf-8") as f:
            f.writelines(line(c[:3], c[3]) for c in learning)
        exported = self.path("from-mnemosyne.cards")
        data = self.path("mnemosyne", "data")
        first = import_tsv_into_mnemosyne(self.path("texts", "plain.tsv"), data)
        self.assertEqual(first["errors"], [])
        self.assertEqual({name: media["sha256"] for name, media in first["media"].items()},
                         {name: sha256(content) for name, content in pictures.items()})
        report = run_mnemosyne(data, [
            {"import": self.path("texts", "learning.tsv"), "format": "Tsv", "extra_tags": "learning"},
            {"export": exported}])
        self.assertEqual(report["errors"], [])
        self.assertEqual(len(report["facts"]), len(plain) + len(front_back) + len(learning))
        self.assertEqual({fact["cards"][0]["type"] for fact in report["facts"]}, {"1", "3"})

        cards, summary = read_our_cards(exported, self.subfolder("scratch"))
        got = sorted((c["word"], c["reading"], c["translation"], c["picture"], c["learning"]) for c in cards)
        want = sorted([(w, r, t, pictures.get(p), False) for w, r, t, p in plain]
                      + [(w, "", t, pictures.get(p), False) for w, t, p in front_back]
                      + [(w, r, t, pictures.get(p), True) for w, r, t, p in learning])
        self.assertEqual(got, want)
        self.assertTrue(summary["uses_learning_tag"])
        self.assertEqual(summary["skipped_count"], 0)


class RoundTrip(Folder):
    def test_our_writer_then_our_reader_keeps_everything(self):
        cards = awkward_cards(self.subfolder("pictures"))
        package = self.path("cards.cards")
        make_our_cards(package, cards)
        back, summary = read_our_cards(package, self.subfolder("scratch"))
        want = [dict(card, picture=picture_bytes(card["picture"])) for card in cards]
        self.assertEqual(len(back), len(want))
        for got, card in zip(back, want):
            self.assertEqual(got, card)
        self.assertTrue(summary["uses_learning_tag"])
        self.assertEqual(summary["skipped_count"], 0)

    def test_a_package_without_learning_cards_does_not_use_the_tag(self):
        package = self.path("cards.cards")
        make_our_cards(package, [{"word": "猫", "reading": "ねこ", "translation": "cat", "picture": "",
                                  "learning": False}])
        back, summary = read_our_cards(package, self.subfolder("scratch"))
        self.assertEqual([card["learning"] for card in back], [False])
        self.assertFalse(summary["uses_learning_tag"])

    def test_a_broken_package_is_refused_whole(self):
        package = self.path("cards.cards")
        make_our_cards(package, awkward_cards(self.subfolder("pictures"), generated=30))
        with open(package, "rb") as f:
            whole = f.read()
        with open(package, "wb") as f:
            f.write(whole[:len(whole) * 2 // 3])
        with self.assertRaises(ReadRefused) as refused:
            read_our_cards(package, self.subfolder("scratch"))
        self.assertIn("zip", str(refused.exception))


if __name__ == "__main__":
    unittest.main()
