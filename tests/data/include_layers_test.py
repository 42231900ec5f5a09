#!/usr/bin/python3
"""The include graph of src/: no file includes one of a higher layer, and no module (a source
with the header of the same name beside it) includes itself back through others.

The layers, from the bottom up: the core library (src/* and src/exchange/), the toolkit helpers (src/toolkit/),
the widgets (src/widgets/), the windows (src/ui/), and start-up (src/main.cpp, src/scenes.*,
src/resources.*). A quoted include is looked up beside the including file first, then under
src/, as the compiler does with the one include folder that src/meson.build gives.

Run as `include_layers_test.py`; KF_SOURCE_ROOT names the source tree.
"""

import os
import re
import sys
import tempfile
import unittest

SOURCE_ROOT = os.environ.get("KF_SOURCE_ROOT",
                             os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SOURCE_SUFFIXES = (".hpp", ".cpp", ".h", ".c")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)
LAYERS = ["core library", "toolkit", "widgets", "windows", "start-up"]
START_UP_STEMS = {"main", "scenes", "resources"}


def layer_of(path):
    """The layer of a file, by its path relative to src/, as an index into LAYERS."""
    parts = path.split("/")
    if len(parts) == 1:
        return 4 if os.path.splitext(parts[0])[0] in START_UP_STEMS else 0
    return {"toolkit": 1, "widgets": 2, "ui": 3}.get(parts[0], 0)


def module_of(path):
    """A source and the header of the same name beside it are one module."""
    return os.path.splitext(path)[0]


def read_includes(src):
    """Every quoted include of src/ as (including file, line, included file), paths relative to
    src/; the included file is None when neither place holds it."""
    includes = []
    for folder, folders, names in os.walk(src):
        folders.sort()
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as source:
                text = source.read()
            for match in INCLUDE.finditer(text):
                written = match.group(1)
                line = text.count("\n", 0, match.start()) + 1
                found = None
                for base in (folder, src):
                    candidate = os.path.normpath(os.path.join(base, written))
                    if os.path.isfile(candidate):
                        found = os.path.relpath(candidate, src)
                        break
                includes.append((os.path.relpath(path, src), line, found if found else None, written))
    return includes


def includes_upward(includes):
    """The includes from a lower layer into a higher one, as readable lines."""
    return sorted(f"{path}:{line} includes {target} ({LAYERS[layer_of(path)]} -> {LAYERS[layer_of(target)]})"
                  for path, line, target, _ in includes
                  if target is not None and layer_of(target) > layer_of(path))


def include_circles(includes):
    """Each set of modules that include each other round in a circle, with the includes that tie
    it, as readable lines; strongly connected components by Tarjan's algorithm."""
    edges = {}
    for path, line, target, _ in includes:
        if target is None or module_of(target) == module_of(path):
            continue
        edges.setdefault(module_of(path), {}).setdefault(module_of(target), []).append(f"{path}:{line} -> {target}")

    index, low, stack, on_stack, components = {}, {}, [], set(), []

    def visit(module):
        index[module] = low[module] = len(index)
        stack.append(module)
        on_stack.add(module)
        for successor in edges.get(module, {}):
            if successor not in index:
                visit(successor)
                low[module] = min(low[module], low[successor])
            elif successor in on_stack:
                low[module] = min(low[module], index[successor])
        if low[module] == index[module]:
            component = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.add(member)
                if member == module:
                    break
            if len(component) > 1:
                components.append(component)

    sys.setrecursionlimit(max(1000, 10 * len(includes)))
    for module in sorted(edges):
        if module not in index:
            visit(module)

    circles = []
    for component in components:
        ties = [tie for module in sorted(component) for successor, lines in sorted(edges[module].items())
                if successor in component for tie in lines]
        circles.append("circle of " + ", ".join(sorted(component)) + ": " + "; ".join(ties))
    return sorted(circles)


def unresolved(includes):
    return [f"{path}:{line} includes \"{written}\", which is neither beside it nor under src/"
            for path, line, target, written in includes if target is None]


class IncludeLayersTest(unittest.TestCase):
    maxDiff = None

    def test_src_includes_run_down_and_never_round(self):
        includes = read_includes(os.path.join(SOURCE_ROOT, "src"))
        self.assertGreater(len(includes), 50, "the include lines of src/ were not read")
        self.assertEqual(unresolved(includes), [])
        self.assertEqual(includes_upward(includes), [])
        self.assertEqual(include_circles(includes), [])


class CheckerTest(unittest.TestCase):
    """The checks themselves, on small trees written for the case."""

    def tree(self, files):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        for path, text in files.items():
            full = os.path.join(folder.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        return read_includes(folder.name)

    def test_a_circle_through_a_header_and_its_source_is_found(self):
        # Neither header includes the other: the circle runs through a.cpp, as one module with a.hpp.
        includes = self.tree({
            "ui/a.hpp": '#include "ui/b.hpp"\n',
            "ui/a.cpp": '#include "a.hpp"\n',
            "ui/b.hpp": '#include <gtk/gtk.h>\n',
            "ui/b.cpp": '#include "b.hpp"\n#include "ui/a.hpp"\n',
            "ui/c.cpp": '#include "ui/a.hpp"\n',
        })
        self.assertEqual(include_circles(includes),
                         ["circle of ui/a, ui/b: ui/a.hpp:1 -> ui/b.hpp; ui/b.cpp:2 -> ui/a.hpp"])
        self.assertEqual(includes_upward(includes), [])

    def test_an_include_into_a_higher_layer_is_named(self):
        includes = self.tree({
            "db.cpp": '#include "db.hpp"\n#include "widgets/row/row.hpp"\n',
            "db.hpp": "",
            "widgets/row/row.hpp": '\n  # include "ui/window.hpp"\n#include "toolkit/check.hpp"\n',
            "ui/window.hpp": '#include "scenes.hpp"\n',
            "scenes.hpp": "",
            "toolkit/check.hpp": '#include "fatal.hpp"\n',
            "fatal.hpp": "",
        })
        self.assertEqual(includes_upward(includes), [
            "db.cpp:2 includes widgets/row/row.hpp (core library -> widgets)",
            "ui/window.hpp:1 includes scenes.hpp (windows -> start-up)",
            "widgets/row/row.hpp:2 includes ui/window.hpp (widgets -> windows)",
        ])
        self.assertEqual(include_circles(includes), [])

    def test_an_include_is_found_beside_the_file_first_then_under_src(self):
        includes = self.tree({
            "widgets/row/row.cpp": '#include "row.hpp"\n#include "card.hpp"\n#include "gone.hpp"\n',
            "widgets/row/row.hpp": "",
            "widgets/row/card.hpp": "",
            "card.hpp": "",
        })
        self.assertEqual([target for _, _, target, _ in includes],
                         ["widgets/row/row.hpp", "widgets/row/card.hpp", None])
        self.assertEqual(unresolved(includes),
                         ['widgets/row/row.cpp:3 includes "gone.hpp", which is neither beside it nor under src/'])


if __name__ == "__main__":
    unittest.main()
