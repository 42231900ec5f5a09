"""`meson install` as a packager and as a user run it: this build tree staged under DESTDIR, and a
fresh build installed into a prefix of its own, where the install step compiles the schema and
refreshes the icon and desktop caches. In both the installed program starts to its menu with its
schema found through XDG_DATA_DIRS alone.

KF_BUILD_ROOT names the build tree, KF_SOURCE_ROOT the source tree."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

from kf_harness import Program, Sandbox, has_display

SOURCE_ROOT = os.environ.get("KF_SOURCE_ROOT", "")
BUILD_ROOT = os.environ.get("KF_BUILD_ROOT", "")
APP_ID = "org.brimvex.kotoba-flashdeck"
BINARY_NAME = "kotoba-flashdeck"


def meson(*args, timeout=300):
    command = shutil.which("meson")
    if command is None:
        raise unittest.SkipTest("meson is not on PATH")
    r = subprocess.run([command, *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise AssertionError("meson %s failed:\n%s%s" % (" ".join(args), r.stdout, r.stderr))
    return r.stdout


def install_dirs(build_dir):
    options = {o["name"]: o["value"] for o in json.loads(meson("introspect", "--buildoptions", build_dir))}
    return options["prefix"], options["bindir"], options["datadir"]


# The desktop entry and metainfo are installed with their translations merged in.
MERGED = {APP_ID + ".desktop", APP_ID + ".metainfo.xml"}
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def languages():
    with open(os.path.join(SOURCE_ROOT, "po", "LINGUAS"), encoding="utf-8") as f:
        return [word for line in f if not line.startswith("#") for word in line.split()]


def untranslated(name, content):
    """What a merged file says in English: the source it was made from, for the comparison."""
    if name.endswith(".desktop"):
        return re.sub(rb"(?m)^[A-Za-z]+\[[A-Za-z_@]+\]=.*\n", b"", content)
    root = ET.fromstring(content)
    for parent in root.iter():
        for child in [c for c in parent if c.get(XML_LANG)]:
            parent.remove(child)
    return [(e.tag, " ".join((e.text or "").split())) for e in root.iter()]


def data_files(datadir):
    """Installed path (under the prefix) -> the source file it is a copy of."""
    icons = os.path.join(datadir, "icons", "hicolor")
    return {
        os.path.join(datadir, "glib-2.0", "schemas", APP_ID + ".gschema.xml"): APP_ID + ".gschema.xml",
        os.path.join(datadir, "applications", APP_ID + ".desktop"): APP_ID + ".desktop",
        os.path.join(datadir, "metainfo", APP_ID + ".metainfo.xml"): APP_ID + ".metainfo.xml",
        os.path.join(icons, "scalable", "apps", APP_ID + ".svg"): "icons/hicolor/scalable/apps/%s.svg" % APP_ID,
        os.path.join(icons, "symbolic", "apps", APP_ID + "-symbolic.svg"):
            "icons/hicolor/symbolic/apps/%s-symbolic.svg" % APP_ID,
    }


class InstalledTree:
    """Where an installation landed: `root` is the prefix as seen on this machine (under DESTDIR
    when staged)."""

    def __init__(self, root, bindir, datadir):
        self.root, self.bindir, self.datadir = root, bindir, datadir

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    @property
    def binary(self):
        return self.path(self.bindir, BINARY_NAME)

    @property
    def schemas(self):
        return self.path(self.datadir, "glib-2.0", "schemas")

    def env(self, sandbox):
        """The environment of a desktop session: the settings schema comes from the installed
        data folder, nothing points at the build tree."""
        env = {k: v for k, v in sandbox.env.items()
               if k not in ("GSETTINGS_SCHEMA_DIR", "XDG_DATA_HOME", "KF_LOCALE_DIR")}
        env["XDG_DATA_DIRS"] = self.path(self.datadir)
        return env

    def start(self, sandbox, env=None):
        return Program(subprocess.Popen([self.binary], cwd=sandbox.work, env=dict(self.env(sandbox), **(env or {})),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE))

    def schema_keys(self, sandbox):
        """The keys of the program's schema as the settings library finds it, or the error."""
        r = subprocess.run(["gsettings", "list-keys", APP_ID], env=self.env(sandbox),
                           capture_output=True, text=True, timeout=30)
        return sorted(r.stdout.split()) if r.returncode == 0 else r.stderr


def source_schema_keys():
    schema = ET.parse(os.path.join(SOURCE_ROOT, "data", APP_ID + ".gschema.xml"))
    return sorted(k.get("name") for k in schema.getroot().iter("key"))


class InstallCase(unittest.TestCase):
    tree = None

    def setUp(self):
        if not BUILD_ROOT or not SOURCE_ROOT:
            self.skipTest("KF_BUILD_ROOT and KF_SOURCE_ROOT are not set")
        self.sandbox = Sandbox()
        self.programs = []

    def tearDown(self):
        for p in self.programs:
            p.stop()
        self.sandbox.cleanup()

    def start(self, env=None):
        p = self.tree.start(self.sandbox, env)
        self.programs.append(p)
        return p

    def check_installed_files(self):
        self.assertTrue(os.access(self.tree.binary, os.X_OK), self.tree.binary)
        for installed, source in data_files(self.tree.datadir).items():
            with self.subTest(installed):
                with open(self.tree.path(installed), "rb") as f, open(os.path.join(SOURCE_ROOT, "data", source), "rb") as g:
                    if source in MERGED:
                        merged, original = f.read(), g.read()
                        self.assertEqual(untranslated(source, merged), untranslated(source, original))
                        for language in languages():
                            self.assertIn(("[%s]=" % language if source.endswith(".desktop")
                                           else 'xml:lang="%s"' % language).encode(), merged)
                    else:
                        self.assertEqual(f.read(), g.read())
        for language in languages():
            catalogue = self.tree.path(self.tree.datadir, "locale", language, "LC_MESSAGES", BINARY_NAME + ".mo")
            self.assertTrue(os.path.isfile(catalogue), catalogue)

    def check_starts_to_menu(self):
        p = self.start()
        try:
            p.window("Menu", timeout=20)
        except AssertionError as e:
            raise AssertionError("%s; the program %s; its standard error:\n%s"
                                 % (e, "still runs" if p.popen.poll() is None else "ended with %s" % p.popen.returncode,
                                    p.stderr)) from None
        self.assertEqual(p.showing_windows(), ["Menu"])
        self.assertEqual(p.stop(), 0, p.stderr)


class StagedInstall(InstallCase):
    """This build tree, installed with DESTDIR the way a package is built."""

    @classmethod
    def setUpClass(cls):
        if not BUILD_ROOT:
            return
        cls._tmp = tempfile.TemporaryDirectory(prefix="kf-destdir-")
        cls.destdir = os.path.join(cls._tmp.name, "stage")
        # The tests run after the build, so the tree is installed as it is; a rebuild here could
        # race with the build tools/test started.
        meson("install", "-C", BUILD_ROOT, "--no-rebuild", "--destdir", cls.destdir)
        prefix, bindir, datadir = install_dirs(BUILD_ROOT)
        cls.tree = InstalledTree(cls.destdir + prefix, bindir, datadir)
        cls.staged = [os.path.join(folder, name) for folder, _, files in os.walk(cls.destdir) for name in files]
        # As staged there is no compiled schema, and nothing else may supply one; then what the
        # install step does on the target machine.
        sandbox = Sandbox()
        cls.keys_before_compiling = cls.tree.schema_keys(sandbox)
        sandbox.cleanup()
        subprocess.run(["glib-compile-schemas", "--strict", cls.tree.schemas], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "_tmp"):
            cls._tmp.cleanup()

    def test_everything_lands_under_the_prefix_in_the_stage(self):
        self.check_installed_files()
        for path in self.staged:
            self.assertTrue(path.startswith(self.tree.root + os.sep), path)
        # Caches are built on the target machine, never shipped in a package.
        self.assertNotIn(os.path.join(self.tree.schemas, "gschemas.compiled"), self.staged)
        self.assertNotIn(self.tree.path(self.tree.datadir, "icons", "hicolor", "icon-theme.cache"), self.staged)

    def test_software_centres_find_the_entry_the_metainfo_names(self):
        appstreamcli = shutil.which("appstreamcli")
        if appstreamcli is None:
            self.skipTest("appstreamcli is not installed (tools/test installs it)")
        # Checks the installed tree as a whole: the metainfo's launchable must be installed too.
        r = subprocess.run([appstreamcli, "validate-tree", "--no-net", "--pedantic", self.tree.root],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNotIn("dir-no-metadata-found", r.stdout)

    def test_the_schema_is_found_through_the_data_folders_once_compiled(self):
        # The settings library reports "No such schema" or, with no schema at all in the data
        # folders, "No schemas installed".
        self.assertRegex(self.keys_before_compiling, "No such schema|No schemas installed")
        self.assertEqual(self.tree.schema_keys(self.sandbox), source_schema_keys())

    def test_installed_program_starts_to_its_menu(self):
        if not has_display():
            self.skipTest("needs a display (run through tools/test)")
        self.check_starts_to_menu()


class PrefixInstall(InstallCase):
    """A fresh build installed into a prefix of its own (with a space in it), as a user who builds
    from source does; the install step compiles the schema and refreshes the caches there."""

    @classmethod
    def setUpClass(cls):
        if not BUILD_ROOT:
            return
        cls._tmp = tempfile.TemporaryDirectory(prefix="kf-prefix-")
        prefix = os.path.join(cls._tmp.name, "my programs")
        build = os.path.join(cls._tmp.name, "build")
        meson("setup", build, SOURCE_ROOT, "--prefix", prefix, "-Dtests=false")
        meson("install", "-C", build, timeout=600)
        _, bindir, datadir = install_dirs(build)
        cls.tree = InstalledTree(prefix, bindir, datadir)

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "_tmp"):
            cls._tmp.cleanup()

    def test_install_step_compiles_the_schema_and_refreshes_the_caches(self):
        self.check_installed_files()
        compiled = os.path.join(self.tree.schemas, "gschemas.compiled")
        self.assertTrue(os.path.isfile(compiled), compiled)
        self.assertEqual(self.tree.schema_keys(self.sandbox), source_schema_keys())
        with open(self.tree.path(self.tree.datadir, "icons", "hicolor", "icon-theme.cache"), "rb") as f:
            cache = f.read()
        for icon in (APP_ID, APP_ID + "-symbolic"):
            self.assertIn(icon.encode() + b"\0", cache)
        self.assertTrue(os.path.isfile(self.tree.path(self.tree.datadir, "applications", "mimeinfo.cache")))

    def test_installed_program_starts_to_its_menu(self):
        if not has_display():
            self.skipTest("needs a display (run through tools/test)")
        self.check_starts_to_menu()

    def test_installed_program_finds_its_translations(self):
        if not has_display():
            self.skipTest("needs a display (run through tools/test)")
        # Only the installed catalogues: the environment names no build tree.
        p = self.start({"LC_ALL": "de_DE.UTF-8", "LANGUAGE": ""})
        p.window("Menü", timeout=20)
        self.assertEqual(p.stop(), 0, p.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
