#!/usr/bin/env python3
"""scripts/check_layers.py on source trees made here: a tree that keeps the layering passes, and
each kind of wrong include fails with the file, the line and the include named."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layers.py")

# Every include here is allowed: downward, within a layer, a backend's own headers, a front end's
# backend folder using its platform backend, pack on the shared format header, a header found
# beside the including file, angle brackets and a commented-out line.
CLEAN_TREE = {
    "platform/base.h": "#include <cstdint>\n",
    "platform/disk_file.h": '#include "platform/base.h"\n',
    "platform/posix/native_file_posix.cpp":
        '#include "platform/disk_file.h"\n#include "platform/posix/native_path.h"\n',
    "platform/posix/native_path.h": "",
    "platform/win32/native_file_win32.cpp": '#include "platform/disk_file.h"\n',
    "crypt/crc32.h": '#include "platform/base.h"\n',
    "unpack/lz_format.h": "",
    "archive/format.h": '#include "crypt/crc32.h"\n#include "unpack/lz_format.h"\n',
    "archive/archive_reader.h": '#include "archive/format.h"\n',
    "extract/extraction.cpp":
        '// #include "ui/user_interface.h"\n#include "archive/archive_reader.h"\n',
    "ui/user_interface.h": '#include "extract/extraction.h"\n',
    "extract/extraction.h": "",
    "ui/console/console_ui.cpp": '#include "ui/user_interface.h"\n',
    "ui/win32/dialogs.cpp":
        '#include <windows.h>\n#include "ui/user_interface.h"\n#include "platform/win32/handles.h"\n',
    "platform/win32/handles.h": "",
    "driver/script/script_reader.cpp": '#include "extract/extraction.h"\n',
    "driver/run.cpp": '#include "driver/script/script_reader.h"\n#include "ui/win32/dialogs.h"\n',
    "driver/script/script_reader.h": "",
    "ui/win32/dialogs.h": "",
    "resources/module.rc": '#include "strings.rc"\n',
    "resources/strings.rc": '#include "ui/user_interface.h"\n',
    "pack/writer.cpp":
        '#include "archive/format.h"\n#include "unpack/lz_format.h"\n#include "crypt/crc32.h"\n',
    "cli/commands/run.cpp": '#include "pack/writer.h"\n#include "ui/console/console_ui.h"\n',
    "cli/commands/posix/path_posix.cpp":
        '#include "cli/commands/run.h"\n#include "platform/posix/native_path.h"\n',
    "pack/writer.h": "",
    "ui/console/console_ui.h": "",
    "cli/commands/run.h": "",
}

# (file added to the clean tree, its include, what the message must say)
BROKEN = [
    ("archive/reader.cpp", "ui/user_interface.h", "layer ui may not be used by layer archive"),
    ("crypt/sha1.cpp", "unpack/lz_format.h", "layer unpack may not be used by layer crypt"),
    ("platform/memory.cpp", "crypt/crc32.h", "layer crypt may not be used by layer platform"),
    ("ui/console/prompt.cpp", "ui/win32/dialogs.h",
     "layer ui/win32 may not be used by layer ui/console"),
    ("ui/win32/prompt.cpp", "ui/console/console_ui.h",
     "layer ui/console may not be used by layer ui/win32"),
    ("driver/script/runner.cpp", "ui/win32/dialogs.h", "may not be used by layer driver/script"),
    ("pack/entry.cpp", "archive/archive_reader.h", "layer archive may not be used by layer pack"),
    ("pack/entry.cpp", "extract/extraction.h", "layer extract may not be used by layer pack"),
    ("cli/commands/list.cpp", "driver/script/script_reader.h",
     "layer driver/script may not be used by layer cli"),
    ("cli/commands/list.cpp", "ui/win32/dialogs.h", "layer ui/win32 may not be used by layer cli"),
    ("platform/posix/dir_scan_posix.cpp", "platform/win32/handles.h",
     "of the win32 backend from the posix backend"),
    ("platform/win32/dir_scan_win32.cpp", "platform/posix/native_path.h",
     "of the posix backend from the win32 backend"),
    ("extract/output.cpp", "platform/posix/native_path.h",
     "of the posix backend from backend-neutral code"),
    ("driver/shortcuts.cpp", "platform/win32/handles.h",
     "of the win32 backend from backend-neutral code"),
    ("ui/win32/browse.cpp", "platform/posix/native_path.h",
     "of the posix backend from the win32 backend"),
    ("extract/output.cpp", "../platform/posix/native_path.h", "of the posix backend"),
    ("tools/stray.cpp", "platform/base.h", "lies in no layer"),  # a folder LAYERS lacks
]


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as out:
            out.write(text)


def run(src, *options):
    return subprocess.run([sys.executable, SCRIPT, src, *options], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


class LayerCheck(unittest.TestCase):
    def test_a_tree_that_keeps_the_layers_passes(self):
        with tempfile.TemporaryDirectory() as src:
            make_tree(src, CLEAN_TREE)
            result = run(src)
            self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)

    def test_each_wrong_include_fails_naming_file_line_and_include(self):
        for path, include, message in BROKEN:
            with self.subTest(path=path, include=include), tempfile.TemporaryDirectory() as src:
                make_tree(src, CLEAN_TREE)
                # The wrong include on line 3, and it alone.
                make_tree(src, {path: f'// {path}\n#include <cstdint>\n#include "{include}"\n'})
                result = run(src)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)
                self.assertIn(f'{path}:3: includes "{include}"', result.stdout)
                self.assertIn(message, result.stdout)

    def test_report_lists_the_violations_and_counts_them_without_failing(self):
        with tempfile.TemporaryDirectory() as src:
            make_tree(src, CLEAN_TREE)
            make_tree(src, {
                "archive/a.cpp": '#include "ui/user_interface.h"\n',
                "archive/b.cpp": '#include "extract/extraction.h"\n#include "ui/user_interface.h"\n',
            })
            result = run(src, "--report")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("archive/b.cpp:2:", result.stdout)
            self.assertIn("archive -> ui: 2", result.stdout)
            self.assertIn("archive -> extract: 1", result.stdout)
            self.assertIn("3 includes break the layering", result.stdout)


if __name__ == "__main__":
    unittest.main()
