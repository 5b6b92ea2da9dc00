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


def closure(folder):
    """Every folder `folder` may include, following the table transitively."""
    seen, todo = {folder}, [folder]
    while todo:
        for dep in ALLOWED.get(todo.pop(), []):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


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
    for b in bad:
        print(b)
    print(f"layers: {len(bad)} include(s) against the direction")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
