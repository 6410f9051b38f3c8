#!/usr/bin/env python3
"""kvo l --json and kvo t --json: the documents parse, say what the archive holds (checked against
the files packed and against kvo l's table), escape every name, and report damage."""
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zlib

KVO = sys.argv.pop(1) if len(sys.argv) > 1 else "kvo"

# Names a JSON writer gets wrong: non-ASCII in every plane, a quote, a control character.
NAMES = ["plain.txt", "αβγ.txt", "Кириллица.txt", "文件.txt", "😀.bin", 'quote"d.txt', "tab\tname.txt",
         "sub/deep/readme.md"]


def run(*args, check=True):
    result = subprocess.run([KVO, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and result.returncode != 0:
        raise AssertionError(f"kvo {' '.join(args)} exited {result.returncode}: {result.stderr!r}")
    return result


class JsonListing(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        self.tree = os.path.join(self.root, "tree")
        self.contents = {}
        for index, name in enumerate(NAMES):
            path = os.path.join(self.tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            data = (name.encode() + b"\n") * (index * 40 + 1)
            with open(path, "wb") as out:
                out.write(data)
            self.contents["tree/" + name] = data
        os.chmod(os.path.join(self.tree, "plain.txt"), 0o751)

    def tearDown(self):
        self.folder.cleanup()

    def archive(self, *options):
        path = os.path.join(self.root, "a.kvo")
        run("a", "-y", *options, path, self.tree)
        return path

    def list_json(self, *args):
        result = run("l", "--json", *args)
        return json.loads(result.stdout.decode("utf-8"))

    def test_entries_match_the_packed_files(self):
        for options in [["-m0"], ["-m3", "-s"], ["-m5"]]:
            with self.subTest(options=options):
                document = self.list_json(self.archive(*options))
                self.assertEqual(document["archive"]["solid"], "-s" in options)
                self.assertFalse(document["archive"]["encryptedHeaders"])
                self.assertEqual(document["archive"]["offset"], 0)
                files = {e["name"]: e for e in document["entries"] if not e["folder"]}
                self.assertEqual(set(files), set(self.contents))
                for name, data in self.contents.items():
                    entry = files[name]
                    self.assertEqual(entry["size"], len(data))
                    self.assertEqual(entry["crc32"], "%08X" % zlib.crc32(data))
                    self.assertEqual(entry["hostSystem"], "unix")
                    self.assertRegex(entry["modified"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}$")
                    self.assertFalse(entry["encrypted"])
                self.assertEqual(files["tree/plain.txt"]["unixMode"], "0751")
                folders = {e["name"] for e in document["entries"] if e["folder"]}
                self.assertIn("tree/sub/deep", folders)

    def test_agrees_with_the_table(self):
        path = self.archive("-m3")
        table = run("l", path).stdout.decode("utf-8")
        for entry in self.list_json(path)["entries"]:
            if entry["folder"] or "\t" in entry["name"]:
                continue
            row = next(line for line in table.splitlines() if line.endswith(" " + entry["name"]))
            size, packed = row.split()[:2]
            self.assertEqual((int(size), int(packed)), (entry["size"], entry["packedSize"]))
            self.assertIn(entry["crc32"], row)

    def test_encrypted_headers_need_the_password(self):
        path = self.archive("-m3", "-hpsecret")
        self.assertNotEqual(run("l", "--json", path, check=False).returncode, 0)
        document = self.list_json("-psecret", path)
        self.assertTrue(document["archive"]["encryptedHeaders"])
        self.assertTrue(all(e["encrypted"] for e in document["entries"] if not e["folder"]))

    def test_volumes_list_a_cut_entry_once(self):
        big = os.path.join(self.tree, "big.bin")
        data = os.urandom(150_000)
        with open(big, "wb") as out:
            out.write(data)
        run("a", "-y", "-m0", "-v", "64k", os.path.join(self.root, "set.kvo"), self.tree)
        document = self.list_json(os.path.join(self.root, "set.part1.kvo"))
        self.assertTrue(document["archive"]["volume"])
        cut = [e for e in document["entries"] if e["name"] == "tree/big.bin"]
        self.assertEqual(len(cut), 1)
        self.assertTrue(cut[0]["split"])
        self.assertEqual((cut[0]["size"], cut[0]["crc32"]), (len(data), "%08X" % zlib.crc32(data)))

    def test_test_results(self):
        path = self.archive("-m0")
        result = run("t", "--json", path)
        document = json.loads(result.stdout.decode("utf-8"))
        self.assertTrue(document["ok"])
        self.assertEqual(document["exitCode"], 0)
        self.assertEqual({e["name"] for e in document["entries"]}, set(self.contents))
        self.assertTrue(all(e["result"] == "ok" for e in document["entries"]))

        # A changed byte inside one stored file's data fails that file only.
        victim = self.contents["tree/文件.txt"]
        with open(path, "r+b") as archive:
            raw = archive.read()
            at = raw.index(victim)
            archive.seek(at + len(victim) // 2)
            archive.write(bytes([raw[at + len(victim) // 2] ^ 0x20]))
        result = run("t", "--json", path, check=False)
        self.assertEqual(result.returncode, 3)
        document = json.loads(result.stdout.decode("utf-8"))
        self.assertFalse(document["ok"])
        self.assertEqual(document["exitCode"], 3)
        results = {e["name"]: e["result"] for e in document["entries"]}
        self.assertEqual(results.pop("tree/文件.txt"), "damaged")
        self.assertTrue(all(r == "ok" for r in results.values()))


if __name__ == "__main__":
    unittest.main()
