#!/usr/bin/python3
"""The translations against the sources: every .po of po/LINGUAS passes `msgfmt --check`, holds a
translation of every text the sources mark (extracted here again, as the build's .pot target
does, with the same xgettext arguments) with all its plural forms, and every file that marks a
text is listed in po/POTFILES.in. The desktop entry and metainfo the build merged carry every
language.

Usage: translations_test.py BUILD_DIR -- XGETTEXT_ARGS...; KF_SOURCE_ROOT names the source tree.
"""

import gettext
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE_ROOT = os.environ.get("KF_SOURCE_ROOT",
                             os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
PO = os.path.join(SOURCE_ROOT, "po")
PACKAGE = "kotoba-flashdeck"
APP_ID = "org.brimvex.kotoba-flashdeck"
BUILD_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(SOURCE_ROOT, "build")
XGETTEXT_ARGS = []
if "--" in sys.argv:
    XGETTEXT_ARGS = sys.argv[sys.argv.index("--") + 1:]
    del sys.argv[sys.argv.index("--"):]

HOW_TO_UPDATE = (
    "To update the translations: `ninja -C build %s-pot && ninja -C build %s-update-po` writes "
    "po/%s.pot from the sources and merges it into every po/LANG.po; then give each entry whose "
    "msgstr is empty, or that is marked fuzzy, its translation (and drop the fuzzy mark), and check "
    "with `msgfmt --check -o /dev/null po/LANG.po`." % (PACKAGE, PACKAGE, PACKAGE))


def languages():
    with open(os.path.join(PO, "LINGUAS"), encoding="utf-8") as f:
        return [word for line in f if not line.startswith("#") for word in line.split()]


def potfiles():
    with open(os.path.join(PO, "POTFILES.in"), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def catalogue(po, scratch, name):
    """The texts of a .po or .pot as Python's gettext reads them: msgfmt leaves out what is
    untranslated or fuzzy. Keys are msgid, "context\x04msgid", or (msgid, n) for plural form n."""
    mo = os.path.join(scratch, name + ".mo")
    subprocess.run(["msgfmt", "-o", mo, po], check=True, capture_output=True)
    with open(mo, "rb") as f:
        return gettext.GNUTranslations(f)


def source_texts(pot, scratch):
    """Every text the .pot holds, each as its own translation (msgen), so that msgfmt keeps it."""
    filled = os.path.join(scratch, "filled.pot")
    subprocess.run(["msgen", "-o", filled, pot], check=True, capture_output=True)
    # The template's header holds placeholders where a language's plural rule goes: English's.
    with open(filled, encoding="utf-8") as f:
        text = f.read().replace("nplurals=INTEGER; plural=EXPRESSION;", "nplurals=2; plural=(n != 1);")
    with open(filled, "w", encoding="utf-8") as f:
        f.write(text)
    texts = {}
    for k in catalogue(filled, scratch, "sources")._catalog:
        msgid = k[0] if isinstance(k, tuple) else k
        if msgid:
            texts[msgid] = isinstance(k, tuple)
    return texts


def shown(msgid):
    context, _, text = msgid.rpartition("\x04")
    return ("[%s] " % context if context else "") + repr(text)


class Translations(unittest.TestCase):
    def test_every_catalogue_passes_msgfmt_check(self):
        for language in languages():
            with self.subTest(language):
                r = subprocess.run(["msgfmt", "--check", "-o", os.devnull, os.path.join(PO, language + ".po")],
                                   capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stderr)

    def test_every_text_of_the_sources_is_translated_in_every_language(self):
        self.assertTrue(XGETTEXT_ARGS, "the xgettext arguments of po/meson.build are passed after --")
        with tempfile.TemporaryDirectory() as scratch:
            pot = os.path.join(scratch, PACKAGE + ".pot")
            env = dict(os.environ, GETTEXTDATADIRS=PO)
            r = subprocess.run(["xgettext", "--package-name=" + PACKAGE, "-f", os.path.join(PO, "POTFILES.in"),
                                "-D", SOURCE_ROOT, "-k_", "-o", pot, *XGETTEXT_ARGS],
                               capture_output=True, text=True, env=env)
            self.assertEqual(r.returncode, 0, r.stderr)
            wanted = source_texts(pot, scratch)
            self.assertTrue(wanted, "no text found in the files of po/POTFILES.in")
            problems = []
            for language in languages():
                path = os.path.join(PO, language + ".po")
                translation = catalogue(path, scratch, language)
                forms = re.search(r"nplurals=(\d+);", translation.info().get("plural-forms", ""))
                if forms is None:
                    problems.append("po/%s.po: no Plural-Forms header (nplurals=...; plural=...;)" % language)
                    continue
                have = translation._catalog
                missing = sorted(msgid for msgid, plural in wanted.items()
                                 if not all(have.get((msgid, n) if plural else msgid)
                                            for n in range(int(forms.group(1)) if plural else 1)))
                if missing:
                    problems.append("po/%s.po lacks a translation (none, empty, fuzzy or a plural form missing) "
                                    "of: %s" % (language, ", ".join(map(shown, missing))))
        self.assertEqual(problems, [], "\n" + "\n".join(problems) + "\n" + HOW_TO_UPDATE)

    def test_every_file_that_marks_a_text_is_listed(self):
        listed = set(potfiles())
        code = re.compile(r"(?<![A-Za-z0-9_])(?:N?C?_|g_dngettext|ngettext)\s*\(\s*\"")
        marks = {".cpp": code, ".hpp": code, ".xml": re.compile(r'translatable="yes"')}
        unlisted = []
        for top in ("src", "resources"):
            for folder, _, names in os.walk(os.path.join(SOURCE_ROOT, top)):
                for name in names:
                    pattern = marks.get(os.path.splitext(name)[1])
                    path = os.path.relpath(os.path.join(folder, name), SOURCE_ROOT)
                    if pattern is None or path == os.path.join("src", "i18n.hpp"):
                        continue
                    with open(os.path.join(SOURCE_ROOT, path), encoding="utf-8") as f:
                        if pattern.search(f.read()) and path not in listed:
                            unlisted.append(path)
        self.assertEqual(sorted(unlisted), [], "files with texts marked for translation that po/POTFILES.in "
                         "does not list: their texts would never reach the translators; add them there")
        for path in listed:
            self.assertTrue(os.path.isfile(os.path.join(SOURCE_ROOT, path)), "po/POTFILES.in lists a missing " + path)

    def test_the_built_desktop_entry_and_metainfo_carry_every_language(self):
        with open(os.path.join(BUILD_DIR, "data", APP_ID + ".desktop"), encoding="utf-8") as f:
            desktop = f.read()
        metainfo = ET.parse(os.path.join(BUILD_DIR, "data", APP_ID + ".metainfo.xml")).getroot()
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        for language in languages():
            with self.subTest(language):
                for field in ("GenericName", "Comment", "Keywords"):
                    self.assertRegex(desktop, r"(?m)^%s\[%s\]=\S" % (field, language))
                self.assertIn(language, {e.get(lang) for e in metainfo.iter("summary")})
                self.assertIn(language, {e.get(lang) for e in metainfo.iter("p")})


if __name__ == "__main__":
    unittest.main()
