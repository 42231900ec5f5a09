"""The real dictionary from start to search: the EDICT file that the Debian package edict
installs, converted with tools/dictionary-from-edict, imported by the real program at its start,
then the card list searched for "water" as a person would, and scrolled until the row of 水 is
among the rows the list view has realized (GTK 4.8 realizes some 200 around those on screen).

Skipped when /usr/share/edict/edict is missing (apt-get install edict)."""

import os
import subprocess
import sys
import time
import unittest

import kf_harness as h

REAL_EDICT = "/usr/share/edict/edict"
CONVERTER = os.path.join(h.SOURCE_ROOT or ".", "tools", "dictionary-from-edict")

ASCII_LOWER = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def search_results(sandbox, text):
    """The words the card list must show for the search text, worked out from the cards
    themselves rather than with the program's own query: every card whose word, reading or
    translation holds the text, ASCII letters in any case (other letters exactly), in the
    order the cards were stored."""
    needle = text.translate(ASCII_LOWER)
    cards = sandbox.query("SELECT hieroglyph, reading, translation FROM cards ORDER BY id")
    return [card[0] for card in cards
            if any(field is not None and needle in field.translate(ASCII_LOWER) for field in card)]


rows = h.list_rows
words = h.list_words


def edge_words(lst):
    """The words of the first and the last realized row, without walking the rows between."""
    def word(item):
        panel = item.getChildAtIndex(0) if item is not None and item.childCount else None
        labels = [c.name for c in panel if c is not None and c.getRoleName() == "label"] if panel else []
        return labels[0] if labels else None
    n = lst.childCount
    if n == 0:
        return None
    first, last = word(lst.getChildAtIndex(0)), word(lst.getChildAtIndex(n - 1))
    return (first, last) if first and last else None


def vertical_scroll(window):
    """The Value of the list's vertical scroll bar (its filler child)."""
    import pyatspi
    bars = [b for b in h.find_all(window, "scroll bar") if b.getState().contains(pyatspi.STATE_VERTICAL)]
    if not bars:
        raise AssertionError("the list has no vertical scroll bar")
    return bars[0].getChildAtIndex(0).queryValue()


class EdictSearch(h.ProgramTest):
    def setUp(self):
        if not os.path.isfile(REAL_EDICT):
            raise unittest.SkipTest(REAL_EDICT + " is missing: apt-get install edict to run this test")
        super().setUp()
        self.need_display()

    def scroll_to(self, edit, results, word):
        """Scrolls the list until the row of the word is among the realized rows, steering by
        where the first and the last realized row stand in the search result; the scroll bar's
        range is GTK's estimate from the rows it has measured, so one jump seldom lands."""
        target = results.index(word)
        value = vertical_scroll(edit)
        lst = h.find(edit, "list")
        list_height = lst.queryComponent().getSize()[1]
        for _ in range(30):
            first, last = h.wait_for(lambda: edge_words(lst), what="realized rows")
            if first not in results or last not in results:
                raise AssertionError("rows that the search does not give: %r, %r" % (first, last))
            top, bottom = results.index(first), results.index(last)
            if top <= target <= bottom:
                return words(edit)
            row_height = (value.maximumValue + list_height) / len(results)
            before = value.currentValue
            value.currentValue = min(value.maximumValue,
                                     max(0.0, before + (target - (top + bottom) // 2) * row_height))
            # The rows are realized again at the next layout, after the scroll bar moved.
            if value.currentValue != before:
                h.wait_for(lambda: edge_words(lst) not in (None, (first, last)), what="the rows of the new place")
        raise AssertionError("the row of %s was never realized" % word)

    def test_the_imported_dictionary_is_searched_for_water_and_shows_the_word_for_water(self):
        dictionary = os.path.join(self.sandbox.work, "dictionary.txt")
        with open(dictionary, "wb") as out:
            converted = subprocess.run([CONVERTER], stdout=out, stderr=subprocess.PIPE, timeout=300)
        self.assertEqual(converted.returncode, 0, converted.stderr.decode("utf-8", "replace"))
        self.assertGreater(os.path.getsize(dictionary), 10_000_000)

        started = time.monotonic()
        p = self.start()
        menu = p.window("Menu", timeout=240)  # the import comes first
        imported = time.monotonic()
        self.assertNotIn("dictionary", p.stdout.lower())  # no notice: the file was read and parsed
        cards = self.sandbox.query("SELECT count(*) FROM cards")[0][0]
        self.assertGreater(cards, 250_000)

        h.click(menu, "Practice vocabulary with memory cards")
        h.click(p.window("Memory cards setup"), "Edit cards")
        edit = p.window("Memory cards edit", timeout=120)
        h.wait_for(lambda: words(edit), timeout=120, what="the first rows of all cards")
        arrived = time.monotonic()

        results = search_results(self.sandbox, "water")
        self.assertIn("水", results)
        h.type_into(h.find(edit, "entry"), "water")
        # The rows realized, then, are the first results of the search, in the card store's order.
        h.wait_for(lambda: (lambda realized: realized and realized == results[:len(realized)])(words(edit)),
                   timeout=120, what="the first results of 'water'")
        searched = time.monotonic()

        realized = self.scroll_to(edit, results, "水")
        self.assertEqual(realized, results[results.index(realized[0]):][:len(realized)])
        # The row is the card of the store: the word for water, read みず.
        panel = dict(rows(edit))["水"]
        labels = [c.name for c in panel if c is not None and c.getRoleName() == "label"]
        self.assertEqual(labels[1], "みず")
        self.assertTrue(labels[2].startswith("water"), labels[2])
        print("\nimport to the menu %.1f s, arrival at %d cards %.1f s, search (%d results) %.1f s, "
              "scroll to 水 (result %d) %.1f s"
              % (imported - started, cards, arrived - imported, len(results), searched - arrived,
                 results.index("水") + 1, time.monotonic() - searched), file=sys.stderr)
        self.assertEqual(p.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
