#!/usr/bin/env python3
"""Checks that every project include follows the layers.

The build already refuses most includes against the direction (each library sees only the
folders of its layer and those below). This check states the whole rule in one table and also
covers what include folders cannot: a core folder reaching into a window folder, and the
window folders among themselves. Prints each offending include and exits 1 when there is one.

    check-layers.py [SOURCE_DIR]
"""
import pathlib
import re
import sys

# Folder -> folders it may include (besides itself). Window folders ("x/ui") may include their
# core and what that core may include, plus the window folders listed.
ALLOWED = {
    "base": [],
    "store": ["base"],
    "device": ["base", "store"],
    "processing": ["base", "store"],
    "definitions": ["base", "store"],
    "pdf": [],
    "reports": ["base", "store", "definitions", "pdf"],
    "app": ["base", "store", "device", "processing", "definitions", "pdf", "reports"],
    "app/entry": ["app", "app/ui", "app/entry/cli"],
    "app/entry/cli": ["app"],
    "base/ui": ["base"],
    "store/ui": ["store", "base/ui"],
    "device/ui": ["device", "store/ui", "base/ui"],
    "definitions/ui": ["definitions", "store/ui", "base/ui"],
    "reports/ui": ["reports", "store/ui", "base/ui"],
    "app/ui": ["app", "base/ui", "store/ui", "device/ui", "definitions/ui", "reports/ui"],
}


# Folders whose units (a header with its source) include each other in one direction only: a
# unit that needs another never sits below it again. Checked by following the includes.
ACYCLIC = ["base", "store"]

def closure(folder):
    """Every folder `folder` may include, following the table transitively."""
    seen, todo = {folder}, [folder]
    while todo:
        for dep in ALLOWED.get(todo.pop(), []):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def unit_cycles(root, folder, include):
    """Include cycles between the units of one folder. A unit is a header with its source
    (Dataset.h and Dataset.cpp); A depends on B when either file of A includes B's header.
    Returns each cycle once, as the list of its units."""
    deps = {}
    for src in sorted((root / folder).glob("*")):
        if src.suffix not in (".h", ".cpp"):
            continue
        unit = deps.setdefault(src.stem, set())
        for line in src.read_text(encoding="utf-8").splitlines():
            m = include.match(line)
            if not m:
                continue
            target = pathlib.PurePosixPath(m.group(1))
            if str(target.parent) == folder and target.stem != src.stem:
                unit.add(target.stem)
    cycles, state = [], {}

    def visit(u, path):
        state[u] = 1
        path.append(u)
        for v in sorted(deps.get(u, ())):
            if state.get(v) == 1:
                cycles.append(path[path.index(v):] + [v])
            elif v in deps and v not in state:
                visit(v, path)
        path.pop()
        state[u] = 2

    for u in sorted(deps):
        if u not in state:
            visit(u, [])
    return cycles


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    bad = []
    for folder in ALLOWED:
        for src in sorted((root / folder).glob("*")):
            if src.suffix not in (".h", ".cpp"):
                continue
            may = closure(folder)
            for n, line in enumerate(src.read_text(encoding="utf-8").splitlines(), 1):
                m = include.match(line)
                if not m or "/" not in m.group(1):
                    continue
                target = str(pathlib.PurePosixPath(m.group(1)).parent)
                if target not in may:
                    bad.append(f"{src.relative_to(root)}:{n}: {folder} may not include {m.group(1)}")
    cycles = []
    for folder in ACYCLIC:
        for c in unit_cycles(root, folder, include):
            cycles.append(f"{folder}: include cycle " + " -> ".join(c))
    for b in bad + cycles:
        print(b)
    print(f"layers: {len(bad)} include(s) against the direction, {len(cycles)} include cycle(s)")
    return 1 if bad or cycles else 0


if __name__ == "__main__":
    sys.exit(main())
