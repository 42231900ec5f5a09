"""What a run left in its sandbox outside the data home: a test takes a snapshot before and after
and compares them, so that a write anywhere else shows."""

import os
import stat

# What GTK's file chooser writes in the home folder, as in every GTK program: the desktop's list
# of recently used files, to which it adds every accepted file, and the folder of the desktop's
# bookmarks, made empty so that the chooser can watch it.
FILE_CHOOSER_FILES = [os.path.join("home", ".local", "share", "recently-used.xbel"),
                      os.path.join("home", ".config", "gtk-4.0")]


def outside_data_home(sandbox, allowed=()):
    """Every entry under the sandbox root but the data home and the allowed paths (relative to
    the root) with the folders leading to them: relative path -> its type and, for a file, its
    size and modification time."""
    root = sandbox.root
    skipped = {os.path.relpath(sandbox.data_home, root), *allowed}
    leading = set()  # the folders on the way to a skipped path: walked, not compared
    for path in skipped:
        while path := os.path.dirname(path):
            leading.add(path)
    entries = {}
    for folder, folders, files in os.walk(root):
        relative_folder = os.path.relpath(folder, root)
        folders[:] = [f for f in folders if os.path.normpath(os.path.join(relative_folder, f)) not in skipped]
        for name in folders + files:
            relative = os.path.normpath(os.path.join(relative_folder, name))
            if relative in skipped or relative in leading:
                continue
            info = os.lstat(os.path.join(folder, name))
            kind = stat.S_IFMT(info.st_mode)
            entries[relative] = (kind, info.st_size, info.st_mtime_ns) if stat.S_ISREG(info.st_mode) else (kind,)
    return entries


def changes(before, after):
    """The entries added, removed or changed between two snapshots, by path."""
    return sorted(p for p in before.keys() | after.keys() if before.get(p) != after.get(p))
