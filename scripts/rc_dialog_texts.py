#!/usr/bin/env python3
"""scripts/rc_dialog_texts.py - the dialog titles and control texts of a .rc file as a C++ table.

Usage: rc_dialog_texts.py MODULE_RC OUT_CPP

kvo prints translation templates for the module's dialogs; their English texts are defined once,
in the module's .rc file, and this script copies them into kvo at build time. It reads the
DIALOG blocks (name, CAPTION, the CONTROL lines) and writes one DialogText entry per non-empty
text, in template order. A control's class is a quoted name or one of the .rc file's
CONTROL_<NAME> atoms of the system's classes, which the table names <NAME>. The module's texts
use no escapes besides the doubled quote; anything else the resource compiler would interpret
differently is refused, so kvo's keys never drift from the texts the module shows.
"""
import re
import sys

DIALOG = re.compile(r'^(\w+)\s+DIALOG(EX)?\b')
CAPTION = re.compile(r'^\s*CAPTION\s+"((?:[^"]|"")*)"\s*$')
CONTROL = re.compile(
    r'^\s*CONTROL\s+"((?:[^"]|"")*)"\s*,\s*(-?\d+)\s*,\s*(?:"([^"]*)"|CONTROL_(\w+))')


def rc_text(raw, where):
    if '\\' in raw:
        sys.exit(f'{where}: a backslash in a dialog text; write the text without escapes')
    return raw.replace('""', '"')


def c_literal(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\042') + '"'


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: rc_dialog_texts.py MODULE_RC OUT_CPP')
    rc_name, out_name = sys.argv[1], sys.argv[2]
    entries = []
    dialog = None
    with open(rc_name, encoding='ascii') as rc:
        for number, line in enumerate(rc, 1):
            where = f'{rc_name}:{number}'
            match = DIALOG.match(line)
            if match:
                dialog = match.group(1)
                continue
            if dialog is None:
                continue
            if line.strip() == 'END':
                dialog = None
                continue
            match = CAPTION.match(line)
            if match:
                entries.append((dialog, 'title', rc_text(match.group(1), where)))
                continue
            match = CONTROL.match(line)
            if match and match.group(1):
                place = f'control {match.group(2)} ({match.group(3) or match.group(4)})'
                entries.append((dialog, place, rc_text(match.group(1), where)))
    if not entries:
        sys.exit(f'{rc_name}: no dialog texts found')
    lines = [
        f'// Made from {rc_name.split("/src/")[-1]} by scripts/rc_dialog_texts.py at build time.',
        '#include "cli/commands/dialog_texts.h"',
        '',
        'const DialogText DIALOG_TEXTS[] = {',
    ]
    lines += [f'    {{{c_literal(d)}, {c_literal(p)}, {c_literal(t)}}},' for d, p, t in entries]
    lines += ['};', '', 'const size_t DIALOG_TEXT_COUNT = sizeof(DIALOG_TEXTS) / sizeof(DIALOG_TEXTS[0]);', '']
    with open(out_name, 'w', encoding='ascii') as out:
        out.write('\n'.join(lines))


if __name__ == '__main__':
    main()
