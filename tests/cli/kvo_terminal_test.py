#!/usr/bin/env python3
"""kvo on a terminal: the progress line is drawn on stderr in place, fits the terminal, and leaves
the lines exactly as a run without a terminal prints them; -q shows nothing on success; names are
shown with `/` on Linux; `x` ends with its summary."""
import fcntl
import os
import pty
import re
import struct
import subprocess
import sys
import tempfile
import termios
import unittest

KVO = sys.argv.pop(1) if len(sys.argv) > 1 else "kvo"
COLUMNS = 60


def run_on_terminal(*args):
    """kvo with stdin, stdout and stderr on a pseudo-terminal COLUMNS wide: (exit code, bytes)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, COLUMNS, 0, 0))
    # The terminal must not turn line ends into CR LF: the test compares bytes.
    attributes = termios.tcgetattr(slave)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    process = subprocess.Popen([KVO, *args], stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    output = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal is gone once kvo has ended
            break
        if not chunk:
            break
        output += chunk
    os.close(master)
    return process.wait(), output


def without_progress(output):
    """The lines once every progress drawing (a CR, text, and the erasing CR) is taken out."""
    text = output.decode("utf-8")
    # A drawing starts with CR and ends where the next CR or line starts; erasures are CR,
    # spaces, CR.
    return re.sub(r"\r[^\r\n]*(?=\r)|\r", "", text)


class Terminal(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = cls.folder.name
        tree = os.path.join(root, "tree")
        os.makedirs(os.path.join(tree, "sub"))
        for k in range(40):
            with open(os.path.join(tree, "sub", f"file{k:02}.txt"), "wb") as out:
                out.write(b"line of text\n" * (k + 1) * 50)
        with open(os.path.join(tree, "random.bin"), "wb") as out:
            out.write(os.urandom(4_000_000))
        cls.archive = os.path.join(root, "a.kvo")
        subprocess.run([KVO, "a", "-q", "-m1", cls.archive, tree], check=True)
        cls.root = root

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def destination(self, name):
        return os.path.join(self.root, name)

    def test_progress_is_drawn_in_place_and_fits(self):
        code, output = run_on_terminal("x", "-y", self.archive, self.destination("tty"))
        # The raw terminal bytes are kept for people to look at (cat -v shows the CRs).
        artifacts = os.environ.get("KVO_TEST_ARTIFACTS")
        if artifacts:
            os.makedirs(artifacts, exist_ok=True)
            with open(os.path.join(artifacts, "kvo_x_on_a_terminal.txt"), "wb") as out:
                out.write(output)
        self.assertEqual(code, 0)
        drawings = re.findall(rb"\r([^\r\n]*)", output)
        progress = [d for d in drawings if re.match(rb"\s*\d{1,3}%", d)]
        self.assertTrue(progress, output[-400:])
        for drawing in drawings:
            self.assertLess(len(drawing.decode("utf-8")), COLUMNS)

        piped = subprocess.run([KVO, "x", "-y", self.archive, self.destination("pipe")],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(piped.returncode, 0)
        self.assertNotIn(b"\r", piped.stdout)
        self.assertEqual(without_progress(output), piped.stdout.decode("utf-8"))

        lines = piped.stdout.decode("utf-8").splitlines()
        self.assertIn("Extracting tree/sub/file07.txt", lines)
        self.assertEqual(lines[-1], "All OK (41 files, %d bytes)" % (4_000_000 + 533_000))

    def test_quiet_shows_nothing_on_success(self):
        for command in (["x", "-q", "-y", self.archive, self.destination("quiet")],
                        ["t", "-q", self.archive]):
            with self.subTest(command=command[0]):
                code, output = run_on_terminal(*command)
                self.assertEqual((code, output), (0, b""))

    def test_quiet_still_shows_errors(self):
        code, output = run_on_terminal("x", "-q", "-y", self.destination("missing.kvo"),
                                       self.destination("none"))
        self.assertNotEqual(code, 0)
        self.assertIn(b"missing.kvo", output)


if __name__ == "__main__":
    unittest.main()
