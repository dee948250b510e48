#!/usr/bin/env python3
"""Fails when a C++ file includes a header of a higher layer, or a GTK/WebKit header outside the platform.

Layers, lowest first; a file may include headers of its own layer and of the layers below it.
"""
import os
import re
import subprocess
import sys

LAYERS = [
    ("util",),
    ("sqlite",),
    ("app",),
    ("db", "sites"),
    ("search", "import"),
    ("exports", "macros", "elevation", "update", "browser"),
    ("automations",),
    ("wiring",),
    ("testing",),
    ("tools", "bench", "fuzz"),
    ("platform",),
    ("main",),
]
LEVEL = {name: level for level, names in enumerate(LAYERS) for name in names}

# Folders whose files may include the windowing toolkit and the web view.
TOOLKIT_FOLDERS = {"platform"}
TOOLKIT_HEADER = re.compile(r"^(gtk|gdk|gdk-pixbuf|glib|glib-object|gio|gobject|webkit2?|webkitdom|"
                            r"libsoup|jsc|JavaScriptCore|atk|pango|cairo)(/|\.h$|-)")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def layer_of(path):
    """The layer name of a repository file: its folder under src/, or tools/bench/fuzz; None if unchecked."""
    parts = path.split("/")
    if parts[0] == "src":
        if len(parts) == 2:
            return "main" if parts[1] == "main.cpp" else None
        return parts[1]
    if parts[0] in ("tools", "bench", "fuzz"):
        return parts[0]
    return None


def included_layer(path, target):
    """The layer of a quoted include of `path`, or None for a header outside the project."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), target))
    if os.path.isfile(os.path.join(ROOT, beside)):
        return layer_of(beside)
    if os.path.isfile(os.path.join(ROOT, "src", target)):
        return layer_of("src/" + target)
    return None


def main():
    files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "--", "src", "tools", "bench", "fuzz"],
                           cwd=ROOT, check=True, capture_output=True, text=True).stdout.split()
    faults = []
    unknown = set()
    for path in sorted(files):
        if not path.endswith((".cpp", ".h")) or "/node_modules/" in path:
            continue
        layer = layer_of(path)
        if layer is None:
            continue
        if layer not in LEVEL:
            unknown.add(layer)
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                bracket, target = match.groups()
                where = f"{path}:{number}: "
                if bracket == "<":
                    if TOOLKIT_HEADER.match(target) and layer not in TOOLKIT_FOLDERS:
                        faults.append(f"{where}<{target}> is a toolkit header; only src/platform "
                                      f"includes those")
                    continue
                other = included_layer(path, target)
                if other is None or other == layer:
                    continue
                if other not in LEVEL:
                    unknown.add(other)
                elif LEVEL[other] > LEVEL[layer]:
                    faults.append(f'{where}"{target}" is in layer {other} (level {LEVEL[other]}), above '
                                  f"{layer} (level {LEVEL[layer]})")
    for name in sorted(unknown):
        faults.append(f"folder {name} has no layer: add it to LAYERS in scripts/check-layers.py")
    for fault in faults:
        print(fault)
    if faults:
        order = " <- ".join("/".join(names) for names in LAYERS)
        print(f"\n{len(faults)} include(s) against the layers: {order}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
