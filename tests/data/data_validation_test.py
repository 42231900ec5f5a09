#!/usr/bin/python3
"""The files a desktop reads (desktop entry, AppStream metainfo, settings schema) and the
templates of the resource bundle, checked with the tools their consumers use, and the few facts
that tie the files to each other and to the program.

Run as `data_validation_test.py [TestClass ...]`; exits 77 (skipped, for meson) when every test
it ran was skipped. KF_SOURCE_ROOT names the source tree, KF_BINARY the built program and
KF_BUILDER_TYPES the module that lets gtk4-builder-tool know the program's classes.
"""

import configparser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE_ROOT = os.environ.get("KF_SOURCE_ROOT",
                             os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DATA = os.path.join(SOURCE_ROOT, "data")
APP_ID = "org.brimvex.kotoba-flashdeck"
DESKTOP_FILE = os.path.join(DATA, APP_ID + ".desktop")
METAINFO_FILE = os.path.join(DATA, APP_ID + ".metainfo.xml")
# Screenshots are served from the repository, so each URL names a file of this tree.
REPOSITORY_FILES = "https://github.com/brimvex/kotoba-flashdeck/raw/main/"


def tool(name):
    path = shutil.which(name)
    if path is None:
        raise unittest.SkipTest(name + " is not installed (tools/test installs it)")
    return path


def run(command, **kw):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **kw)


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError(path + " is not a PNG file")
    return struct.unpack(">II", header[16:24])


class DesktopEntryTest(unittest.TestCase):
    def test_validates(self):
        r = run([tool("desktop-file-validate"), DESKTOP_FILE])
        # It reports hints on standard output even when it passes; a clean entry has none.
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))

    def test_starts_the_program_with_its_icon(self):
        entry = configparser.ConfigParser(interpolation=None, strict=True)
        entry.optionxform = str
        entry.read(DESKTOP_FILE, encoding="utf-8")
        e = entry["Desktop Entry"]
        # Exec runs what `meson install` puts into bindir, found on PATH.
        self.assertEqual(e["Exec"], os.path.basename(os.environ.get("KF_BINARY", "kotoba-flashdeck")))
        self.assertEqual(e["Icon"], APP_ID)
        for path in ("icons/hicolor/scalable/apps/%s.svg" % APP_ID,
                     "icons/hicolor/symbolic/apps/%s-symbolic.svg" % APP_ID):
            with self.subTest(path):
                root = ET.parse(os.path.join(DATA, path)).getroot()
                self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
                # A <text> would be drawn with whatever font the user has, or not at all.
                self.assertEqual(root.findall(".//{http://www.w3.org/2000/svg}text"), [])
        self.assertEqual(e["Categories"].split(";")[:2], ["Education", "Languages"])
        self.assertEqual(e["StartupNotify"], "true")
        # GTK names the X11 window class after the binary; shells that do not read the
        # application id off the window match it through this key.
        self.assertEqual(e["StartupWMClass"], e["Exec"])


class MetainfoTest(unittest.TestCase):
    def test_validates_pedantic_without_network(self):
        r = run([tool("appstreamcli"), "validate", "--no-net", "--pedantic", METAINFO_FILE])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for line in r.stdout.splitlines():
            self.assertFalse(line.startswith(("E:", "W:")), line)

    def test_names_the_desktop_entry_and_screenshots_this_tree_ships(self):
        root = ET.parse(METAINFO_FILE).getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.findtext("launchable"), os.path.basename(DESKTOP_FILE))
        self.assertEqual(root.find("launchable").get("type"), "desktop-id")
        self.assertEqual(root.find("content_rating").get("type"), "oars-1.1")
        images = root.findall("screenshots/screenshot/image")
        self.assertTrue(images, "at least one screenshot")
        for image in images:
            url = image.text.strip()
            with self.subTest(url):
                self.assertTrue(url.startswith(REPOSITORY_FILES), url)
                path = os.path.join(SOURCE_ROOT, url[len(REPOSITORY_FILES):])
                self.assertTrue(os.path.isfile(path), path + " is not in the tree")
                self.assertEqual(png_size(path), (int(image.get("width")), int(image.get("height"))))


class SchemaTest(unittest.TestCase):
    def test_compiles_strictly(self):
        r = run([tool("glib-compile-schemas"), "--strict", "--dry-run", DATA])
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))


def bundle_templates():
    """The templates the bundle description lists, as paths in the source tree."""
    description = os.path.join(SOURCE_ROOT, "resources", "kotoba-flashdeck.gresource.xml")
    files = [f.text for f in ET.parse(description).getroot().iter("file")]
    return [os.path.join(SOURCE_ROOT, "resources", f) for f in files]


class TemplatesTest(unittest.TestCase):
    def setUp(self):
        if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
            self.skipTest("gtk4-builder-tool needs a display (run through tools/test)")
        self.builder_tool = tool("gtk4-builder-tool")
        self.types = os.environ.get("KF_BUILDER_TYPES", "")
        if not os.path.isfile(self.types):
            self.skipTest("KF_BUILDER_TYPES does not name the built module")

    def validate(self, path):
        # No accessibility bus: its launcher would publish its address on the display, where
        # programs that later use the same display would find it.
        env = dict(os.environ, LD_PRELOAD=self.types, GTK_A11Y="none")
        return run([self.builder_tool, "validate", path], env=env)

    def test_every_template_of_the_bundle_validates(self):
        templates = bundle_templates()
        self.assertEqual(len(templates), 12)
        for path in templates:
            with self.subTest(os.path.relpath(path, SOURCE_ROOT)):
                # The tool does not report a document that ends too early.
                ET.parse(path)
                r = self.validate(path)
                self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_a_custom_class_is_checked_against_its_real_properties(self):
        # A class the tool did not know would fail as an unknown type; this one is known, so a
        # misspelt property of it is what fails.
        with open(os.path.join(SOURCE_ROOT, "resources", "guessing", "setup", "ui.xml"), encoding="utf-8") as f:
            text = f.read()
        broken = text.replace('<property name="label" translatable="yes">Enable hiragana?',
                              '<property name="lable" translatable="yes">Enable hiragana?', 1)
        self.assertNotEqual(broken, text)
        with tempfile.NamedTemporaryFile("w", suffix=".ui", encoding="utf-8") as f:
            f.write(broken)
            f.flush()
            r = self.validate(f.name)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("Invalid property: LabledSwitch.lable", r.stderr)


if __name__ == "__main__":
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if result.testsRun and len(result.skipped) == result.testsRun else 0)
