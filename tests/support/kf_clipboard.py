"""Offers bytes on the X clipboard as UTF-8 text, the way another program would, until it is
ended. Run as a program of its own: kf_clipboard.py FILE; it prints "ready" once it owns the
clipboard. The bytes need not be UTF-8: the point is to offer what a careless program might."""

import os
import sys

os.environ["GTK_A11Y"] = "none"  # not one of the applications the tests look for

import gi  # noqa: E402
gi.require_version("Gdk", "4.0")
gi.require_version("Gtk", "4.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    if not Gtk.init_check():
        sys.exit("no display")
    clipboard = Gdk.Display.get_default().get_clipboard()
    provider = Gdk.ContentProvider.new_for_bytes("text/plain;charset=utf-8", GLib.Bytes.new(data))
    clipboard.set_content(provider)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    GLib.idle_add(lambda: (print("ready", flush=True), False)[1])
    loop.run()


if __name__ == "__main__":
    main()
