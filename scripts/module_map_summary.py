#!/usr/bin/env python3
"""scripts/module_map_summary.py - the largest contributors to a linked program, from its GNU ld map.

Usage: module_map_summary.py MAP [COUNT]

Adds up the input sections that the linker kept in each output section that takes room in the
file (code, data, read-only data, unwind tables, import tables), per object file: a member of a
library is named "library(member)". Code that link-time optimization produced has no source
object; it is named by its function where it has a section of its own. Prints the output
sections' totals, then the COUNT largest contributors (default 12) with their bytes per output
section.
"""
import collections
import os
import re
import shutil
import subprocess
import sys

# Output sections that take no room in the file, or are not kept in the program.
SKIPPED = re.compile(r"^\.(bss|debug|zdebug|stab|edata|pdata|endjunk)")
INPUT_LINE = re.compile(r"^ (\S+)\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(.+)$")
CONTINUED = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(.+)$")
OUTPUT_LINE = re.compile(r"^(\.\S+)")


def short_name(path):
    # "/usr/lib/gcc/.../libstdc++.a(foo.o)" -> "libstdc++.a(foo.o)"; objects of our own build keep
    # the last folder, which names the target.
    match = re.match(r"^(.*?)(\(.*\))?$", path.strip())
    base, member = match.group(1), match.group(2) or ""
    parts = base.replace("\\", "/").split("/")
    if member:
        return parts[-1] + member
    return "/".join(parts[-2:])


def demangled(names):
    tool = shutil.which("c++filt")
    if not tool or not names:
        return {name: name for name in names}
    result = subprocess.run([tool], input="\n".join(names), capture_output=True, text=True)
    lines = result.stdout.split("\n")
    return {name: lines[i] if i < len(lines) else name for i, name in enumerate(names)}


def contributor(section, path):
    if ".ltrans" not in path:
        return short_name(path)
    # ".text$_Z..." holds one function; the rest of a partition is its plain sections.
    name = section.split("$", 1)[1] if "$" in section else ""
    return "lto:" + name if name else "link-time optimized code (other)"


def summarize(lines):
    per_section = collections.Counter()
    per_file = collections.defaultdict(collections.Counter)
    output = None
    pending = None
    in_map = False
    for line in lines:
        line = line.rstrip("\n")
        if line.startswith("Linker script and memory map"):
            in_map = True
            continue
        if not in_map:
            continue
        match = OUTPUT_LINE.match(line)
        if match:
            output = match.group(1)
            pending = None
            continue
        if output is None or SKIPPED.match(output):
            continue
        match = INPUT_LINE.match(line)
        size = path = None
        if match:
            section, size, path = match.group(1), int(match.group(3), 16), match.group(4)
        elif pending:
            match = CONTINUED.match(line)
            if match:
                section, size, path = pending, int(match.group(2), 16), match.group(3)
        pending = None
        if size is None:
            stripped = line.strip()
            # A long input section name stands alone; its address, size and file follow.
            if line.startswith(" .") and " " not in stripped:
                pending = stripped
            continue
        if size == 0 or path.startswith("*"):
            continue
        per_section[output] += size
        per_file[contributor(section, path)][output] += size
    names = demangled([key[4:] for key in per_file if key.startswith("lto:")])
    renamed = collections.defaultdict(collections.Counter)
    for key, sections in per_file.items():
        renamed[names[key[4:]] if key.startswith("lto:") else key].update(sections)
    return per_section, renamed


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    with open(sys.argv[1], encoding="utf-8", errors="replace") as handle:
        per_section, per_file = summarize(handle)
    print("  sections: " + ", ".join(f"{name} {size}" for name, size in per_section.most_common()))
    print(f"  largest contributors (bytes, of {os.path.basename(sys.argv[1])}):")
    ranked = sorted(per_file.items(), key=lambda item: -sum(item[1].values()))
    for name, sections in ranked[:count]:
        detail = ", ".join(f"{s} {n}" for s, n in sections.most_common())
        print(f"  {sum(sections.values()):8d}  {name}  ({detail})")


if __name__ == "__main__":
    main()
