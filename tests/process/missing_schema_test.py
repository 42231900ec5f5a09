#!/usr/bin/python3
"""Without the settings schema the program ends with status 1 and says what is missing, rather
than being killed by GLib's abort when the settings window is created. The command line's
import, which only asks the settings whether to bring a review history along, works without it."""

import os
import subprocess
import sys
import tempfile

import kf_display

MESSAGE = ("Settings schema org.brimvex.kotoba-flashdeck is not installed; "
           "set GSETTINGS_SCHEMA_DIR or install the program")


def main():
    binary = os.environ["KF_BINARY"]
    with tempfile.TemporaryDirectory(prefix="kf-noschema-") as tmp:
        empty = os.path.join(tmp, "empty")
        home = os.path.join(tmp, "home")
        # The data folders hold no schema; the system's icon themes stay reachable, so that GTK
        # loads its icons from files as on a desktop rather than from its own bundle.
        icons_only = os.path.join(tmp, "icons-only")
        for folder in (empty, home, icons_only):
            os.makedirs(folder)
        if os.path.isdir("/usr/share/icons"):
            os.symlink("/usr/share/icons", os.path.join(icons_only, "icons"))
        env = dict(os.environ, HOME=home, GSETTINGS_SCHEMA_DIR=empty, XDG_DATA_DIRS=empty + ":" + icons_only,
                   XDG_DATA_HOME=empty, GSETTINGS_BACKEND="memory", GSK_RENDERER="cairo")
        with kf_display.display() as name_of_display:
            status, _, err = kf_display.run([binary], dict(env, DISPLAY=name_of_display), tmp, timeout=20)
        words = os.path.join(tmp, "words.tsv")
        with open(words, "w", encoding="utf-8") as f:
            f.write("猫\tねこ\tcat\n")
        env.pop("DISPLAY", None)
        imported = subprocess.run([binary, "--import", words], env=env, cwd=tmp, capture_output=True, text=True,
                                  timeout=60)
    assert status == 1, "status %d, stderr:\n%s" % (status, err)
    assert MESSAGE in err.splitlines(), "stderr:\n" + err
    assert (imported.returncode, imported.stderr) == (0, ""), "--import: %d\n%s" % (imported.returncode, imported.stderr)
    assert imported.stdout.startswith("Imported 1 card: 1 new"), imported.stdout
    print("ended with status 1:", MESSAGE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
