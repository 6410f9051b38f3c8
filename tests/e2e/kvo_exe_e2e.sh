#!/usr/bin/env bash
# tests/e2e/kvo_exe_e2e.sh - kvo.exe of the Windows build under Wine: pack, list, test, extract,
# a wrong password, and a setup program made with the module that lies beside kvo.exe.
#
# Usage: kvo_exe_e2e.sh KVO_EXE WORK_DIR
# Every command runs in WORK_DIR with relative names, so that no Unix path has to be read as a
# Windows one. Prints one line per failed check and ends with the number of failures as status.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
wine_run=$(cd "$here/../.." && pwd)/scripts/wine-run

if [ $# -ne 2 ]; then
  echo "usage: kvo_exe_e2e.sh KVO_EXE WORK_DIR" >&2
  exit 2
fi
kvo=$(realpath -m "$1") work=$(realpath -m "$2")

# Wine reads the Unix side's names and arguments in the locale's character set: UTF-8, so that the
# Unicode cases below mean the same on every machine.
export LC_ALL=C.UTF-8

failed=0
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}

# kvo ARGS...: kvo.exe under Wine in WORK_DIR; its output in WORK_DIR/last.log, its exit code in $code.
kvo() {
  (cd "$work" && "$wine_run" "$kvo" "$@") >"$work/last.log" 2>&1 </dev/null
  code=$?
}

# expect CODE WHAT: the last command ended with CODE.
expect() {
  [ "$code" -eq "$1" ] || fail "$2: exit code $code, expected $1: $(tr -d '\r' <"$work/last.log" | tail -3)"
}

rm -rf "$work" && mkdir -p "$work/in/docs" "$work/in/empty"
seq 1 20000 >"$work/in/numbers.txt"
head -c 70000 /dev/urandom >"$work/in/docs/noise.bin"
printf 'Path=Tool\r\nSilent=1\r\n' >"$work/script.txt"
: >"$work/in/docs/zero.txt"

kvo a -m3 -s -z script.txt plain.kvo in
expect 0 "kvo a"
kvo l plain.kvo
expect 0 "kvo l"
grep -q 'in\\docs\\noise.bin' "$work/last.log" || fail "kvo l does not list in\\docs\\noise.bin"
grep -q 'Comment: 21 bytes' "$work/last.log" || fail "kvo l does not show the comment"
kvo t plain.kvo
expect 0 "kvo t"
kvo x plain.kvo out/plain
expect 0 "kvo x"
diff -r "$work/in" "$work/out/plain/in" >/dev/null || fail "kvo x: the extracted tree differs"
# Existing files: -o- keeps them, -o+ replaces them.
echo changed >"$work/out/plain/in/numbers.txt"
kvo x -o- plain.kvo out/plain
expect 0 "kvo x -o-"
[ "$(cat "$work/out/plain/in/numbers.txt")" = changed ] || fail "kvo x -o- replaced a file"
kvo x -o+ plain.kvo out/plain
expect 0 "kvo x -o+"
cmp -s "$work/in/numbers.txt" "$work/out/plain/in/numbers.txt" || fail "kvo x -o+ kept a file"

kvo a -m0 -hpsecret enc.kvo in
expect 0 "kvo a -hp"
grep -q numbers.txt "$work/enc.kvo" && fail "kvo a -hp left a name readable"
kvo a -m2 -psecret encdata.kvo in
expect 0 "kvo a -p"
kvo x -pwrong encdata.kvo out/wrong
expect 3 "kvo x with a wrong password"
grep -q 'CRC failed in the encrypted file in\\numbers.txt (wrong password ?)' "$work/last.log" ||
  fail "no wrong-password message: $(tr -d '\r' <"$work/last.log" | tail -2)"
[ -e "$work/out/wrong/in/numbers.txt" ] && fail "a file with a wrong password was left behind"
kvo x -pwrong enc.kvo out/wrong-hp
expect 3 "kvo x -hp archive with a wrong password"
kvo t -psecret enc.kvo
expect 0 "kvo t -p"
kvo x -psecret enc.kvo out/enc
expect 0 "kvo x -p"
diff -r "$work/in" "$work/out/enc/in" >/dev/null || fail "kvo x -p: the extracted tree differs"

# The module beside kvo.exe goes in front of the archive.
kvo a --sfx -z script.txt setup.exe in
expect 0 "kvo a --sfx"
cmp -s -n "$(stat -c %s "$(dirname "$kvo")/zovexsfx.exe")" "$(dirname "$kvo")/zovexsfx.exe" \
  "$work/setup.exe" || fail "setup.exe does not begin with the module"
kvo x setup.exe out/setup
expect 0 "kvo x setup.exe"
diff -r "$work/in" "$work/out/setup/in" >/dev/null || fail "kvo x setup.exe: the extracted tree differs"

# Names beyond the ANSI code page, from the file system and from the command line: archived and
# extracted byte-exact, and a destination named in Greek.
mkdir -p "$work/uni/Κείμενα"
for name in "Ελληνικά.txt" "Кириллица.txt" "中文名.txt" "😀 smile.txt" "Κείμενα/日本語.txt"; do
  echo "content of $name" >"$work/uni/$name"
done
# shows COMMAND LINE_START: the last command's output (a file here, so UTF-8 bytes) has a line
# that begins, after any figures, with LINE_START followed by each Unicode name, exactly.
shows() {
  local name
  for name in "Ελληνικά.txt" "Кириллица.txt" "中文名.txt" "😀 smile.txt" "Κείμενα\\日本語.txt"; do
    grep -qF "$2uni\\$name" "$work/last.log" ||
      fail "$1 does not show uni\\$name: $(tr -d '\r' <"$work/last.log" | head -4 | tr '\n' '|')"
  done
}
kvo a -m3 uni.kvo uni
expect 0 "kvo a of Unicode names"
shows "kvo a" "Adding "
kvo l uni.kvo
expect 0 "kvo l of Unicode names"
shows "kvo l" ""
kvo t uni.kvo
expect 0 "kvo t of Unicode names"
shows "kvo t" "Testing "
kvo x uni.kvo out/Ελληνικά
expect 0 "kvo x into a Greek folder"
shows "kvo x" "Extracting "
diff -r "$work/uni" "$work/out/Ελληνικά/uni" >/dev/null ||
  fail "Unicode names did not come back byte-exact: $(cd "$work/out" && find . | head -8 | tr '\n' ' ')"
kvo a -m0 one.kvo "uni/中文名.txt"
expect 0 "kvo a of a CJK name given as an argument"
kvo x one.kvo out/one
expect 0 "kvo x of the CJK name"
cmp -s "$work/uni/中文名.txt" "$work/out/one/中文名.txt" || fail "the CJK name given as an argument was not archived as itself"

kvo x missing.kvo out/missing
expect 6 "kvo x of a missing archive"

echo "kvo_exe_e2e: $failed failed"
exit "$failed"
