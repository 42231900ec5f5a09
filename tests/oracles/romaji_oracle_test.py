#!/usr/bin/python3
"""The romaji converter against the reference converter, the npm package wanakana 5, which no
one here wrote: its toKana, settled and in its IMEMode, for every text of one to three romaji
characters, for every spelling our converter knows in lower case, in capitals and capitalised,
doubled, after and before an "n", before a long mark and an apostrophe, and for a few thousand
random texts of letters in both cases. Typed key by key into the answer entry, then settled by
Enter, a text must come out as the reference's toKana in IMEMode gives it when it converts the
waiting letters at every key, as wanakana's own binding to an input field does.

Needs node and the package installed by `npm ci` in tests/oracles (tools/test does it).
KF_ROMAJI_TOOL names our side, the small program kf-romaji.
"""

import itertools
import os
import random
import re
import unittest

from node_oracle import ask, run

ROMAJI_CHARS = "abcdefghijklmnopqrstuvwxyz-'"
RANDOM_TEXTS = 4000
SEED = 20240611



def reference(texts):
    answer = ask("wanakana_oracle.js", "wanakana", texts, "the romaji tests compare")
    return answer["version"], answer["answers"]


def ours(texts):
    lines = run([os.environ["KF_ROMAJI_TOOL"]], "".join(t + "\n" for t in texts)).split("\n")
    return [dict(zip(("kana", "ime", "typed", "entered"), line.split("\t"))) for line in lines[:len(texts)]]


def spellings():
    return run([os.environ["KF_ROMAJI_TOOL"], "--spellings"], "").split()


def texts_to_compare():
    texts = ["".join(p) for n in (1, 2, 3) for p in itertools.product(ROMAJI_CHARS, repeat=n)]
    for s in spellings():
        texts += [s, s.upper(), s.capitalize(), s[0] + s, s[0].upper() + s.upper(),
                  "n" + s, "N" + s.upper(), s + "n", s + "nn", s + "-", s.upper() + "-", s + "'", s + "n'"]
    rng = random.Random(SEED)
    letters = ROMAJI_CHARS + ROMAJI_CHARS.upper().replace("-", "").replace("'", "") + "aiueon"
    texts += ["".join(rng.choice(letters) for _ in range(rng.randint(1, 14))) for _ in range(RANDOM_TEXTS)]
    return list(dict.fromkeys(texts))


def latin_folded(text):
    """Letters left unconverted in lower case: the reference gives them so, the entry keeps them as typed."""
    return re.sub(r"[A-Z]", lambda m: m.group(0).lower(), text)


class RomajiAgainstTheReference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.texts = texts_to_compare()
        cls.version, cls.theirs = reference(cls.texts)
        cls.mine = ours(cls.texts)
        print("compared %d texts with wanakana %s (%d of them random, seed %d)"
              % (len(cls.texts), cls.version, RANDOM_TEXTS, SEED))

    def differences(self, field, fold=False, only=lambda text: True):
        found = []
        for text, theirs, mine in zip(self.texts, self.theirs, self.mine):
            if not only(text):
                continue
            want, got = theirs[field], mine[field]
            if fold and text != text.lower():
                want, got = latin_folded(want), latin_folded(got)
            if want != got:
                found.append("%r: ours %r, wanakana %r" % (text, mine[field], theirs[field]))
        return found

    def assertNoDifference(self, found, what):
        self.assertEqual(found[:30], [], "%d texts differ %s" % (len(found), what))

    def test_the_reference_is_version_5(self):
        self.assertEqual(self.version.split(".")[0], "5")
        self.assertEqual(len(self.mine), len(self.texts))

    def test_settled_text_is_what_to_kana_gives(self):
        self.assertNoDifference(self.differences("kana"), "from toKana")

    def test_waiting_letters_are_those_of_the_ime_mode(self):
        self.assertNoDifference(self.differences("ime"), "from toKana in IMEMode")

    def test_typed_key_by_key_the_entry_shows_what_the_reference_shows(self):
        # Exactly for texts in lower case; letters that spell nothing keep their case in ours.
        self.assertNoDifference(self.differences("typed", fold=True), "typed key by key")

    def test_entered_the_answer_is_what_the_reference_settles(self):
        self.assertNoDifference(self.differences("entered", fold=True), "typed, then settled by Enter")

    def test_entered_the_answer_is_to_kana_of_the_letters_typed(self):
        # Two spellings part the key-by-key entry from a text converted whole, as they part any
        # input method from it: "nn" is one ん as it is typed (toKana reads two), and an "ny"
        # that found no vowel leaves its y to double the next consonant (toKana leaves it alone).
        found = []
        for text, theirs, mine in zip(self.texts, self.theirs, self.mine):
            if re.search("nn|nyy", text, re.IGNORECASE):
                continue
            if latin_folded(mine["entered"]) != latin_folded(theirs["kana"]):
                found.append("%r: ours %r, toKana %r" % (text, mine["entered"], theirs["kana"]))
        self.assertNoDifference(found, "from toKana of the whole text")


if __name__ == "__main__":
    unittest.main(verbosity=2)
