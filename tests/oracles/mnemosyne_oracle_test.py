#!/usr/bin/python3
"""The program's card files against Mnemosyne 2.9 itself (Debian's package mnemosyne, driven
through its own library with no display), every file of ours made by `kotoba-flashdeck --export`
from a sandboxed store and every file read by `kotoba-flashdeck --import` into one:

- our ".cards" and our ".tsv", imported into a fresh Mnemosyne data folder, give back every
  card's word, reading and translation, and every picture arrives in its media folder (what
  Mnemosyne makes of the texts a plain text line cannot carry as they are is spelt out in
  AWKWARD_CARDS);
- a ".cards" file Mnemosyne exported from cards it imported from text comes into our store with
  the same words and pictures;
- our own export then import, into an empty store, keeps every card's texts and picture byte for
  byte in each format, and the learning flag in those that carry the "learning" tag, which say
  so in a line of their own (in a ".cards", a line of METADATA that Mnemosyne reads past).
"""

import os
import re
import shutil
import tempfile
import unittest

from mnemosyne_harness import (ImportRefused, cards_in, export_our_cards, import_into_mnemosyne, import_our_cards,
                               import_tsv_into_mnemosyne, our_store, png, require_mnemosyne, run_mnemosyne, sha256)

IMG_AT_END = re.compile(r'<img src="([^"]+)">\Z')
CRLF = re.compile(r"\r\n?")

# Texts a careless writer or reader would change, with what Mnemosyne's text import makes of our
# .tsv line: its fields f, p_1 and m_1 (m_1 without the picture at its end). Our .cards carries
# every one of them as it is. In the .tsv:
# - a tab inside a text is a space, every line break (LF, CR LF, CR) a "<br>", which Mnemosyne
#   shows as a line break;
# - an empty translation is "&nbsp;", since Mnemosyne refuses the whole file for a line whose
#   last field is empty; it shows as a blank. One that is white space only is written so too:
#   Mnemosyne strips the end of every line, and would turn the card into a front and back card
#   of word and reading, or refuse the whole file when the reading is empty as well;
# - what is left at the end of a translation after its last visible character is lost in
#   Mnemosyne, for the same reason;
# - a text that starts with a quote is quoted, its quotes doubled, so that our reader and every
#   spreadsheet read it back as it was; Mnemosyne has no quoting and shows the quotes as written;
#   so does a first word that starts with "#", which our reader would take for a header line;
# - "&", "<" and markup are written as they are and Mnemosyne keeps them as they are (it renders
#   its fields as HTML, so "<b>" shows in bold and "&amp;" as "&"), but it reads numeric
#   character references ("&#65;" becomes "A").
AWKWARD_CARDS = [
    # word, reading, translation, picture (which of the fixture's pictures, 0 for the one two cards
    # share, None for none), learning, and Mnemosyne's (f, p_1, m_1) when they differ. The first
    # card is the first line of the .tsv.
    ("#1", "いち", "number one", None, True, ('"#1"', "いち", "number one")),
    ("猫", "ねこ", "cat", 0, True, None),
    ("犬", "いぬ", "", 0, False, None),
    ("鳥", "", "", None, True, ("鳥", "", "&nbsp;")),
    ("読みなし", "", "no reading", 3, False, None),
    ("タブ\tの語", "た\tぶ", "tab\there", None, True, ("タブ の語", "た ぶ", "tab here")),
    ("改行", "かいぎょう", "line one\nline two\r\nline three\rend", 5, False,
     ("改行", "かいぎょう", "line one<br>line two<br>line three<br>end")),
    ('"引用" word', "いんよう", '"quoted" at the start, "inside" too', 6, True,
     ('"""引用"" word"', "いんよう", '"""quoted"" at the start, ""inside"" too"')),
    ('"', '"', '"', None, False, ('""""', '""""', '""""')),
    ("記号", "きごう", "Japanese & <b>bold</b> a<b &amp; x > y", None, True, None),
    ("参照", "さんしょう", "&#65; and &#x42;", None, False, ("参照", "さんしょう", "A and B")),
    ("  空白 ", " くうはく ", "spaced  ", None, True, ("  空白 ", " くうはく ", "spaced")),
    ("空", "くう", "   ", None, False, ("空", "くう", "&nbsp;")),
    ("間", "", "\u3000", None, True, ("間", "", "&nbsp;")),
    ("絵文字😀", "えもじ", "emoji 🎌 and \U0010FFFF", 13, False, None),
]


def awkward_cards(generated=300):
    """The awkward cards and `generated` plain ones, every third of those with a picture of its
    own, as our_store takes them."""
    cards = []
    for word, reading, translation, picture, learning, _ in AWKWARD_CARDS:
        cards.append({"word": word, "reading": reading, "translation": translation,
                      "picture": None if picture is None else png(1000 + picture), "learning": learning})
    for n in range(generated):
        cards.append({"word": "単語%d" % n, "reading": "たんご%d" % n, "translation": "word %d" % n,
                      "picture": png(n + 1, size=4 + n % 7) if n % 3 == 0 else None, "learning": n % 5 == 0})
    return cards


def in_mnemosyne_tsv(card):
    """The card's (f, p_1, m_1) as Mnemosyne's text import makes them from our .tsv line."""
    for word, reading, translation, _, _, shown in AWKWARD_CARDS:
        if (word, reading, translation) == (card["word"], card["reading"], card["translation"]) and shown:
            return shown
    return card["word"], card["reading"], card["translation"]


def in_plain_text(text):
    """A text through our own text formats: a tab becomes a space, every line break a line feed,
    and the white space around it is dropped, as around every field read."""
    return CRLF.sub("\n", text).replace("\t", " ").strip()


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kf-mnemosyne-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, *parts):
        full = os.path.join(self.folder, *parts)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        return full

    def store(self, cards):
        store = our_store(cards)
        self.addCleanup(store.cleanup)
        return store

    def empty_store(self):
        return self.store([])


class OurFilesInMnemosyne(Folder):
    @classmethod
    def setUpClass(cls):
        require_mnemosyne()

    def check_in_mnemosyne(self, cards, report, fields_of, before_picture, expect_tags):
        """Every card is one Vocabulary fact, found by the word Mnemosyne shows for it, with the
        reading and translation fields_of gives, then before_picture and its picture, byte for
        byte, in the media folder that holds our pictures and nothing else."""
        self.assertEqual(report["errors"], [])
        self.assertEqual(len(report["facts"]), len(cards))
        facts = {fact["data"]["f"]: fact for fact in report["facts"]}
        wrong = []
        for card in cards:
            word, reading, translation = fields_of(card)
            fact = facts.get(word)
            if fact is None:
                wrong.append("%r is not in Mnemosyne" % word)
                continue
            data = fact["data"]
            meaning = data.get("m_1", "")
            if card["picture"] is not None:
                img = IMG_AT_END.search(meaning)
                if img is None:
                    wrong.append("%r: no picture at the end of %r" % (word, meaning))
                    continue
                media = report["media"].get(img.group(1))
                if media is None or media["sha256"] != sha256(card["picture"]):
                    wrong.append("%r: picture %s is %s in the media folder" % (word, img.group(1), media))
                meaning = meaning[:img.start()]
                if not meaning.endswith(before_picture(card)):
                    wrong.append("%r: %r does not end in %r" % (word, meaning, before_picture(card)))
                meaning = meaning[:len(meaning) - len(before_picture(card))]
            got = (data.get("p_1", ""), meaning)
            if got != (reading, translation):
                wrong.append("%r: Mnemosyne has %r, we expect %r" % (word, got, (reading, translation)))
            # Two new cards, recognition and production.
            if sorted((c["type"], c["view"], c["grade"]) for c in fact["cards"]) != [("3", "3.1", -1), ("3", "3.2", -1)]:
                wrong.append("%r: cards %s" % (word, fact["cards"]))
            if expect_tags:
                tags = {tuple(c["tags"]) for c in fact["cards"]}
                if tags != {("learning",) if card["learning"] else ("__UNTAGGED__",)}:
                    wrong.append("%r: tags %s" % (word, tags))
        self.assertEqual(wrong[:20], [], "%d cards differ" % len(wrong))
        self.assertEqual(sorted(media["sha256"] for media in report["media"].values()),
                         sorted({sha256(card["picture"]) for card in cards if card["picture"] is not None}))

    def test_our_cards_package_arrives_whole(self):
        cards = awkward_cards()
        package = self.path("out", "cards.cards")
        export_our_cards(self.store(cards), package)
        report = import_into_mnemosyne(package, "Mnemosyne2Cards", self.path("mnemosyne", "data"))
        # What Mnemosyne shows on import, and splits at the first colon of each line: its seven
        # and our line saying that the tag "learning" is on every card being learnt.
        self.assertEqual(sorted(report["metadata_shown"][0]),
                         ["author_email", "author_name", "card_set_name", "date", "learning_tag", "notes", "revision",
                          "tags"])
        self.assertEqual(report["metadata_shown"][0]["learning_tag"].strip(), "complete")
        # The package puts a space between a translation and its picture.
        self.check_in_mnemosyne(cards, report, lambda card: (card["word"], card["reading"], card["translation"]),
                                lambda card: " " if card["translation"] else "", expect_tags=True)

    def test_our_tab_separated_text_arrives_as_documented(self):
        cards = awkward_cards()
        text = self.path("out", "cards.tsv")
        export_our_cards(self.store(cards), text)
        report = import_tsv_into_mnemosyne(text, self.path("mnemosyne", "data"))
        # Pictures are copied from the folder beside the file, under their path relative to it.
        self.assertTrue(all(name.startswith("cards-pictures/") for name in report["media"]), report["media"])
        self.check_in_mnemosyne(cards, report, in_mnemosyne_tsv, lambda card: "", expect_tags=False)

    def test_a_second_export_updates_the_facts_it_made(self):
        cards = awkward_cards(generated=20)
        store = self.store(cards)
        first, second = self.path("out", "first.cards"), self.path("out", "second.cards")
        export_our_cards(store, first)
        store.execute("UPDATE cards SET translation = 'a cat, changed' WHERE hieroglyph = '猫'")
        export_our_cards(store, second)
        report = run_mnemosyne(self.path("mnemosyne", "data"), [
            {"import": first, "format": "Mnemosyne2Cards"}, {"import": second, "format": "Mnemosyne2Cards"}])
        self.assertEqual(report["errors"], [])
        self.assertEqual(len(report["facts"]), len(cards))
        cat = next(fact for fact in report["facts"] if fact["data"]["f"] == "猫")
        self.assertEqual(IMG_AT_END.sub("", cat["data"]["m_1"]), "a cat, changed ")
        tag_names = {tag for fact in report["facts"] for card in fact["cards"] for tag in card["tags"]}
        self.assertEqual(tag_names, {"learning", "__UNTAGGED__"})


class MnemosyneFileInOurs(Folder):
    @classmethod
    def setUpClass(cls):
        require_mnemosyne()

    def test_words_and_pictures_come_into_our_store(self):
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

        store = self.empty_store()
        summary = import_our_cards(store, exported)
        self.assertEqual(summary, "Imported 7 cards: 7 new, 0 already there (0 got a picture). 0 cards skipped.\n")
        got = sorted((c["word"], c["reading"], c["translation"], c["picture"], c["learning"]) for c in cards_in(store))
        want = sorted([(w, r, t, pictures.get(p), False) for w, r, t, p in plain]
                      + [(w, "", t, pictures.get(p), False) for w, t, p in front_back]
                      + [(w, r, t, pictures.get(p), True) for w, r, t, p in learning])
        self.assertEqual(got, want)
        # The pictures under their SHA-256 names, as the card editor stores them.
        self.assertEqual(sorted(os.listdir(store.images)), sorted({sha256(p) + ".png" for p in pictures.values()}))


class RoundTrip(Folder):
    # What each format gives back of a text, and whether it carries the "learning" tag. A text
    # file has no way to write a tab or a carriage return, and white space around a field is no
    # part of it; the .tsv writes a translation of white space only as an empty one, for
    # Mnemosyne (see AWKWARD_CARDS).
    FORMATS = {
        ".cards": (lambda field, text: text, True),
        ".txt": (lambda field, text: in_plain_text(text), True),
        ".tsv": (lambda field, text: "" if field == "translation" and not text.strip() else in_plain_text(text), False),
    }

    def test_our_export_then_our_import_keeps_every_card(self):
        cards = awkward_cards()
        source = self.store(cards)
        for extension, (as_read, carries_tag) in self.FORMATS.items():
            with self.subTest(extension):
                path = self.path(extension[1:], "cards" + extension)
                self.assertEqual(export_our_cards(source, path), "Exported %d cards (%d with a picture) to %s.\n" % (
                    len(cards), sum(card["picture"] is not None for card in cards), os.path.basename(path)))
                store = self.empty_store()
                summary = import_our_cards(store, path)
                self.assertEqual(summary, "Imported %d cards: %d new, 0 already there (0 got a picture). "
                                          "0 %s skipped.\n" % (len(cards), len(cards),
                                                                "cards" if extension == ".cards" else "lines"))
                # A file without the tag marks every card it brings as learning.
                want = [{"word": as_read("word", card["word"]), "reading": as_read("reading", card["reading"]),
                         "translation": as_read("translation", card["translation"]), "picture": card["picture"],
                         "learning": card["learning"] or not carries_tag} for card in cards]
                got = cards_in(store)
                self.assertEqual(len(got), len(want))
                for back, card in zip(got, want):
                    self.assertEqual(back, card)

    def test_no_card_being_learnt_comes_back_so_where_the_format_carries_the_tag(self):
        # Our .cards and .txt say that the tag is on every card being learnt; the .tsv carries no
        # flag, and like any file without the tag marks every card it brings as learning.
        cards = [{"word": "猫", "reading": "ねこ", "translation": "cat", "picture": None, "learning": False},
                 {"word": "犬", "reading": "いぬ", "translation": "dog", "picture": png(3), "learning": False}]
        source = self.store(cards)
        for extension, (_, carries_tag) in self.FORMATS.items():
            with self.subTest(extension):
                path = self.path(extension[1:], "cards" + extension)
                export_our_cards(source, path)
                store = self.empty_store()
                import_our_cards(store, path)
                self.assertEqual(cards_in(store), [dict(card, learning=not carries_tag) for card in cards])
        # Mnemosyne takes the package with our line as any other, every card untagged.
        report = import_into_mnemosyne(self.path("cards", "cards.cards"), "Mnemosyne2Cards", self.path("mnemosyne", "data"))
        self.assertEqual(report["errors"], [])
        self.assertEqual(sorted(fact["data"]["f"] for fact in report["facts"]), ["犬", "猫"])
        self.assertEqual({tuple(c["tags"]) for fact in report["facts"] for c in fact["cards"]}, {("__UNTAGGED__",)})

    def test_a_broken_package_is_refused_whole(self):
        source = self.store(awkward_cards(generated=30))
        package = self.path("cards.cards")
        export_our_cards(source, package)
        with open(package, "rb") as f:
            whole = f.read()
        with open(package, "wb") as f:
            f.write(whole[:len(whole) * 2 // 3])
        store = self.store([{"word": "水", "reading": "みず", "translation": "water", "picture": None,
                             "learning": False}])
        before = cards_in(store)
        with self.assertRaises(ImportRefused) as refused:
            import_our_cards(store, package)
        self.assertIn("zip", str(refused.exception))
        self.assertEqual(cards_in(store), before)
        self.assertEqual(os.listdir(store.images), [])


if __name__ == "__main__":
    unittest.main()
