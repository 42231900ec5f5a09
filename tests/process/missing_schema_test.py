#!/usr/bin/python3
"""Without the settings schema the program ends with status 1 and says what is missing, rather
than being killed by GLib's abort when the settings window is created."""

import os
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
    assert status == 1, "status %d, stderr:\n%s" % (status, err)
    assert MESSAGE in err.splitlines(), "stderr:\n" + err
    print("ended with status 1:", MESSAGE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
