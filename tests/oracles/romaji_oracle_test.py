#!/usr/bin/python3
"""The romaji converter against the reference converter, the npm package wanakana 5, which no
one here wrote: its toKana, settled and in its IMEMode, for every text of one to three romaji
characters, for every spelling our converter knows in lower case, in capitals and capitalised,
doubled, after and before an "n", before a long mark and an apostrophe, and for a few thousand
random texts of letters in both cases. Typed key by key into the answer entry, then settled by
Enter, a text must come out as the reference's toKana in IMEMode gives it when it converts the
waiting letters at every key, as wanakana's own binding to an input field does.

Two spellings are read as Hepburn writes them, not as an input method does: "nn" (minna, ん and
な) and "tch" (matcha, っち). A text with either is compared with toKana, the reference settled,
through as_the_reference_reads, which names each way ours differs from it.

Needs node and the package installed in tests/oracles (tools/test does it).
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
# What a learner of Hepburn types, and one used to an input method.
WORDS = ["minna", "konnichiwa", "onna", "konnyaku", "honn", "onnna", "shinnbunn", "kon'nichiwa", "matcha",
         "kotchi", "MATCHA", "Matcha", "nnn", "nnnn", "nn'", "n'n", "xnn", "HONN", "NnA"]

# Texts that an input method reads otherwise than ours: those with a doubled n (or an n after a
# ん spelt "n'") and those with Hepburn's "tch".
READ_AS_HEPBURN = re.compile(r"nn|n'n|tch", re.IGNORECASE)


def as_the_reference_reads(text):
    """`text` spelt so that toKana reads it as ours does; each rewrite is a way ours differs.

    - "tch" before a vowel is っch, as Hepburn writes it; toKana leaves the t a letter ("tちゃ").
      Written "cch".
    - A run of n after a ん (spelt "n", "n'" or "xn") starts a syllable when a vowel, or a y and
      a vowel, follows, as toKana reads "nn" (minna); only its last n is kept. Otherwise it is
      silent, with an apostrophe that ends it: "nn" is one ん, as input methods have it, where
      toKana reads one ん for each n. Written as the ん alone ("xn" for a lone "n", so that a y
      after it starts afresh, as it does in ours).
    """
    text = re.sub(r"[tT](?=[cC][hH][yY]?[aiueoAIUEO])", lambda m: "C" if m.group(0) == "T" else "c", text)

    def n_run(m):
        head, ns, syllable = m.group(1), m.group(2), m.group(3)
        if syllable:
            return head + ns[-1] + syllable
        if len(head) == 1:
            head = "XN" if head == "N" else "xn"
        return head

    return re.sub(r"(n'|xn|n)(n+)(?:(y?[aiueo])|'?)", n_run, text, flags=re.IGNORECASE)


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
    return list(dict.fromkeys(texts + WORDS))


def waiting_letters(shown):
    """How many letters end a text the entry shows: those still waiting, and those that spell nothing."""
    return len(shown) - len(shown.rstrip(ROMAJI_CHARS + ROMAJI_CHARS.upper()))


def latin_folded(text):
    """Letters left unconverted in lower case: the reference gives them so, the entry keeps them as typed."""
    return re.sub(r"[A-Z]", lambda m: m.group(0).lower(), text)


class RomajiAgainstTheReference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.texts = texts_to_compare()
        cls.mine = ours(cls.texts)
        # toKana is also asked for the texts rewritten as it reads them, and for the letters
        # before the waiting ones of each text read as Hepburn.
        rewritten = [as_the_reference_reads(t) for t in cls.texts]
        for text, mine in zip(cls.texts, cls.mine):
            if READ_AS_HEPBURN.search(text):
                for shown in (mine["ime"], mine["typed"]):
                    rewritten.append(as_the_reference_reads(text[:len(text) - waiting_letters(shown)]))
        asked = list(dict.fromkeys(cls.texts + rewritten))
        cls.version, answers = reference(asked)
        cls.answers = dict(zip(asked, answers))
        cls.theirs = [cls.answers[t] for t in cls.texts]
        print("compared %d texts with wanakana %s (%d of them random, seed %d, %d read as Hepburn)"
              % (len(cls.texts), cls.version, RANDOM_TEXTS, SEED,
                 sum(bool(READ_AS_HEPBURN.search(t)) for t in cls.texts)))

    def to_kana(self, text):
        """toKana of `text` as ours reads it."""
        return self.answers[as_the_reference_reads(text)]["kana"]

    def differences(self, field, fold=False, only=lambda text: not READ_AS_HEPBURN.search(text)):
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
        found = ["%r: ours %r, toKana %r" % (text, mine["kana"], self.to_kana(text))
                 for text, mine in zip(self.texts, self.mine) if mine["kana"] != self.to_kana(text)]
        self.assertNoDifference(found, "from toKana (after as_the_reference_reads)")

    def test_read_as_hepburn_the_waiting_letters_follow_what_to_kana_gives(self):
        # The entry shows toKana of the letters before the waiting ones, which stay as typed:
        # "minn" shows みんn, where an input method shows みん and then みんあ.
        found = []
        for text, mine in zip(self.texts, self.mine):
            if not READ_AS_HEPBURN.search(text):
                continue
            for field in ("ime", "typed"):
                shown = mine[field]
                cut = len(text) - waiting_letters(shown)
                want, got = self.to_kana(text[:cut]) + text[cut:], shown
                if text != text.lower():
                    want, got = latin_folded(want), latin_folded(got)
                if want != got:
                    found.append("%r %s: ours %r, toKana %r and the waiting %r"
                                 % (text, field, shown, self.to_kana(text[:cut]), text[cut:]))
        self.assertNoDifference(found, "read as Hepburn, while typed")

    def test_waiting_letters_are_those_of_the_ime_mode(self):
        self.assertNoDifference(self.differences("ime"), "from toKana in IMEMode")

    def test_typed_key_by_key_the_entry_shows_what_the_reference_shows(self):
        # Exactly for texts in lower case; letters that spell nothing keep their case in ours.
        self.assertNoDifference(self.differences("typed", fold=True), "typed key by key")

    def test_entered_the_answer_is_what_the_reference_settles(self):
        self.assertNoDifference(self.differences("entered", fold=True), "typed, then settled by Enter")

    def test_entered_the_answer_is_to_kana_of_the_letters_typed(self):
        # An "ny" that found no vowel leaves its y to double the next consonant as it is typed
        # (toKana leaves it alone), as it does in any input method.
        found = []
        for text, mine in zip(self.texts, self.mine):
            if re.search("nyy", text, re.IGNORECASE):
                continue
            if latin_folded(mine["entered"]) != latin_folded(self.to_kana(text)):
                found.append("%r: ours %r, toKana %r" % (text, mine["entered"], self.to_kana(text)))
        self.assertNoDifference(found, "from toKana of the whole text (after as_the_reference_reads)")


if __name__ == "__main__":
    unittest.main(verbosity=2)
