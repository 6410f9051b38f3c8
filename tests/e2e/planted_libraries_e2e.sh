#!/usr/bin/env bash
# tests/e2e/planted_libraries_e2e.sh - a setup program started from a folder that also holds
# libraries named like system ones (as a downloads folder may) never loads them.
#
# Usage: planted_libraries_e2e.sh MODULE KVO PLANTED_DLL LOADER WORK_DIR
#   MODULE  zovexsfx.exe    KVO  kvo.exe or a host kvo    PLANTED_DLL  planted_library.dll
#   LOADER  library_loader.exe (the control: a program that loads them the plain way)
# Each planted copy leaves NAME.loaded beside itself when anything loads it. Runs itself again
# inside xvfb-run with openbox, as the module's dialogs need a screen.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
wine_run=$(cd "$here/../.." && pwd)/scripts/wine-run
if [ $# -ne 5 ]; then
  echo "usage: planted_libraries_e2e.sh MODULE KVO PLANTED_DLL LOADER WORK_DIR" >&2
  exit 2
fi
module=$(realpath -m "$1") kvo=$(realpath -m "$2") planted=$(realpath -m "$3")
loader=$(realpath -m "$4") work=$(realpath -m "$5")

if [ -z "${KVO_E2E_INSIDE:-}" ]; then
  mkdir -p "$work"
  KVO_E2E_INSIDE=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
openbox >/dev/null 2>&1 &
openbox_pid=$!
trap 'kill $openbox_pid 2>/dev/null' EXIT

# Libraries the module or the system libraries it uses load by name, early or late.
names=(riched20.dll riched32.dll msftedit.dll comctl32.dll version.dll uxtheme.dll shlwapi.dll
  oleacc.dll userenv.dll dwmapi.dll propsys.dll cryptbase.dll profapi.dll setupapi.dll
  apphelp.dll clbcatq.dll ntmarta.dll mshtml.dll ieframe.dll shdocvw.dll)

# Wine prefers its own builtin copy of a system library to one found beside a program; Windows
# takes the first one on the search path. Make Wine search as Windows does for the libraries that
# are loaded by name at run time. Left builtin-first: comctl32, which Windows takes from the
# side-by-side store that the module's manifest names; version and shlwapi, which Wine's own
# advapi32 and shell32 import at start-up (Windows loads those from the known-library list,
# whose imports come from the system folder); mshtml, which the tests keep disabled.
overrides=
for name in "${names[@]}"; do
  case $name in comctl32.dll | version.dll | shlwapi.dll | mshtml.dll) continue ;; esac
  overrides+="${overrides:+;}${name%.dll}=n,b"
done
export KVO_WINE_DLL_OVERRIDES=$overrides

run_kvo() {
  case "$kvo" in
    *.exe) "$wine_run" "$kvo" "$@" ;;
    *) "$kvo" "$@" ;;
  esac
}

# plant FOLDER: the planted copies in FOLDER, no marker yet.
plant() {
  local name
  for name in "${names[@]}"; do
    cp "$planted" "$1/$name"
    rm -f "$1/$name.loaded"
  done
}

failed=0

# The control: the same folder and Wine, a program that loads by bare name picks them up.
control=$work/control
rm -rf "$control" && mkdir -p "$control"
cp "$loader" "$control/loader.exe"
plant "$control"
(cd "$control" && "$wine_run" "$control/loader.exe" uxtheme.dll riched20.dll) >/dev/null 2>&1
if ! ls "$control"/*.loaded >/dev/null 2>&1; then
  echo "FAIL: the control program loaded no planted library; the test cannot tell anything here"
  failed=1
fi

# The setup program: silent install with the planted libraries beside it.
downloads=$work/downloads
rm -rf "$downloads" && mkdir -p "$downloads/payload"
echo "planted-library payload" >"$downloads/payload/readme.txt"
# Silent=2: the start dialog opens (with the rich-edit and common-control libraries it loads) and
# installs by itself; a run in silent mode 1 would load none of them.
printf 'Path=.\\installed\r\nSilent=2\r\n' >"$downloads/script.txt"
(cd "$downloads/payload" && run_kvo a -m3 -y -z ../script.txt ../archive.kvo readme.txt) >/dev/null 2>&1 ||
  { echo "FAIL: kvo could not pack the archive"; exit 1; }
cat "$module" "$downloads/archive.kvo" >"$downloads/setup.exe"
plant "$downloads"
(cd "$downloads" && timeout 60 "$wine_run" "$downloads/setup.exe") >"$downloads/run.log" 2>&1
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: the setup program ended with $code"; failed=1; }
cmp -s "$downloads/payload/readme.txt" "$downloads/installed/readme.txt" ||
  { echo "FAIL: the payload was not installed"; failed=1; }
for marker in "$downloads"/*.loaded; do
  [ -e "$marker" ] || continue
  echo "FAIL: the setup program loaded the planted $(basename "$marker" .loaded)"
  failed=1
done

[ "$failed" -eq 0 ] && echo "planted libraries: none loaded (the control loaded $(ls "$control"/*.loaded | wc -l))"
exit "$failed"
