#!/usr/bin/env python3
"""The include check: every `#include "..."` under src/ stays inside the layers a file may use.

A file may include its own layer and the layers listed before it in LAYERS, except those its entry
rules out; an entry with `only` may include nothing else but those (and itself). A name in these
sets is a layer folder or one header of it. The platform backends (a `win32/` or `posix/` folder)
are the other rule: only a file in a backend folder of the same name may include a backend's
headers; everyone else includes the backend-neutral ones.

Adding a layer is one line in LAYERS, at its place in the order.

    check_layers.py [SRC] [--report]

SRC is the source tree (default: src/ of this repository). Every violation is printed as
`file:line: message`, and the exit code is 1 when there is any; with --report the violations are
listed with a count per pair of layers and the exit code is 0.
"""
import argparse
import collections
import os
import re
import sys

# Lowest first. A layer uses the ones before it, less those in its "never"; "only" names all it
# uses.
LAYERS = [
    {"name": "platform"},
    {"name": "crypt"},
    {"name": "unpack"},
    {"name": "interaction", "never": {"unpack"}},
    {"name": "archive"},
    {"name": "extract"},
    {"name": "ui"},
    {"name": "ui/console"},
    {"name": "ui/win32", "never": {"ui/console"}},
    {"name": "driver/script", "never": {"ui/console", "ui/win32"}},
    {"name": "driver", "never": {"ui/console"}},
    {"name": "resources", "never": {"ui/console"}},
    # Beside the engine: the platform, the cipher and the shared format definitions.
    {"name": "pack", "only": {"platform", "crypt", "unpack", "archive/format.h"}},
    {"name": "cli", "never": {"ui/win32", "driver", "driver/script", "resources"}},
]

BACKENDS = {"win32", "posix"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """The layer of a path relative to SRC: the longest layer name that is a folder prefix."""
    best = None
    for layer in LAYERS:
        name = layer["name"]
        if (path == name or path.startswith(name + "/")) and (
                best is None or len(name) > len(best["name"])):
            best = layer
    return best


def backend_of(path):
    """The backend folder a path lies in (None outside one). A front end named after a backend
    (ui/win32) is a backend folder for its own files, but including it is a matter of layers."""
    parts = path.split("/")[:-1]
    for part in reversed(parts):
        if part in BACKENDS:
            return part
    return None


def included_backend(path):
    """The backend whose private headers `path` is: a backend folder that is not a layer."""
    parts = path.split("/")[:-1]
    for i, part in enumerate(parts):
        folder = "/".join(parts[:i + 1])
        layer = layer_of(folder)
        if part in BACKENDS and (layer is None or layer["name"] != folder):
            return part
    return None


def covers(names, path):
    """Whether `path` is one of the layers or headers in `names`."""
    return any(path == name or path.startswith(name + "/") for name in names)


def allowed(layer, target_path, target_layer):
    if target_layer is layer:
        return True
    if "only" in layer:
        return covers(layer["only"], target_path)
    if covers(layer.get("never", ()), target_path):
        return False
    return LAYERS.index(target_layer) < LAYERS.index(layer)


def resolve(src, file_path, include):
    """The included header relative to SRC: next to the including file when it is there (as the
    compiler looks first), otherwise from SRC. None when the path leaves SRC."""
    beside = os.path.normpath(os.path.join(os.path.dirname(file_path), include))
    if os.path.isfile(os.path.join(src, beside)):
        path = beside
    else:
        path = os.path.normpath(include)
    path = path.replace(os.sep, "/")
    return None if path.startswith("../") else path


def check_file(src, path):
    """(line, message, target layer name) for every include of `path` that breaks a rule."""
    layer = layer_of(path)
    own_backend = backend_of(path)
    with open(os.path.join(src, path), encoding="utf-8", errors="replace") as text:
        lines = text.read().splitlines()
    for number, line in enumerate(lines, 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        include = match.group(1)
        target = resolve(src, path, include)
        target_layer = layer_of(target) if target else None
        if target_layer is None:
            # Headers outside the layers (generated ones, a build folder's) are not ours to order.
            continue
        if layer is None:
            # Once per file: the fix is a line in LAYERS, not a change of its includes.
            yield (number, f'includes "{include}", but {path} lies in no layer of LAYERS',
                   target_layer["name"])
            return
        backend = included_backend(target)
        if backend is not None and backend != own_backend:
            where = f"the {own_backend} backend" if own_backend else "backend-neutral code"
            yield number, f'includes "{include}" of the {backend} backend from {where}', backend
        elif not allowed(layer, target, target_layer):
            yield (number, f'includes "{include}": layer {target_layer["name"]} may not be used by '
                   f'layer {layer["name"]}', target_layer["name"])


def violations(src):
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            path = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
            for number, message, target in check_file(src, path):
                yield path, number, message, target


def main():
    default_src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("src", nargs="?", default=os.path.normpath(default_src))
    parser.add_argument("--report", action="store_true",
                        help="list the violations with a count per pair of layers, exit 0")
    args = parser.parse_args()
    if not os.path.isdir(args.src):
        print(f"check_layers: no folder {args.src}", file=sys.stderr)
        return 2
    found = list(violations(args.src))
    for path, number, message, _ in found:
        print(f"{path}:{number}: {message}")
    if args.report:
        pairs = collections.Counter()
        for path, _, _, target in found:
            layer = layer_of(path)
            pairs[(layer["name"] if layer else path, target)] += 1
        for (source, target), count in sorted(pairs.items()):
            print(f"{source} -> {target}: {count}")
        print(f"{len(found)} includes break the layering")
        return 0
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
