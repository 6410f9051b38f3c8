#!/usr/bin/env bash
# bench/install_bench.sh - silent installs under Wine: our setup program beside an NSIS installer.
#
# Usage: bench/install_bench.sh [RUNS]   (RUNS: timed rounds, at least 7; default 9)
#
# Builds from the same folders a setup program with kvo (`kvo a --sfx`, options in KVO_OPTIONS,
# default "-m3 -s": the default method, which packs with LZ and installs fastest) and an NSIS
# installer (`SetCompressor /SOLID lzma`), for the corpus payload (../shared/corpus/payload/
# SampleApp, or PAYLOAD) and for 200 files of a few bytes each. The payload is also built with
# KVO_BEST_OPTIONS (default "-m5 -s": the smallest setup program, whose code goes through the PPM
# model and unpacks more slowly). Both
# install silently into an empty folder on tmpfs; every installed tree is compared byte for byte
# with its source. The installs run on a virtual screen with a window manager and one warm Wine
# server, interleaved round by round with a do-nothing Windows program whose time (Wine's own
# start and end) is taken off both sides for the net ratio, and with one that only opens and
# closes a window (Wine's start of a program with windows; a silent run of our module opens none
# unless it has something to show). It also times kvo.exe x against kvo.exe t on the 200 small
# files. Figures are medians with the spread (min-max) of the rounds.
#
# Needs the host and win32 builds (KVO_HOST_BUILD, KVO_WIN32_BUILD; default build/host and
# build/win32) and the tools of scripts/setup (makensis, xvfb-run, openbox, wine, mingw).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
runs=${1:-9}
host_build=${KVO_HOST_BUILD:-$root/build/host}
win32_build=${KVO_WIN32_BUILD:-$root/build/win32}
payload=${PAYLOAD:-$root/../shared/corpus/payload/SampleApp}
kvo_options=${KVO_OPTIONS:-"-m3 -s"}
best_options=${KVO_BEST_OPTIONS:-"-m5 -s"}
kvo=$host_build/src/cli/kvo
kvo_exe=$win32_build/src/driver/kvo.exe
module=$win32_build/src/driver/zovexsfx.exe

if [ "$runs" -lt 7 ]; then
  echo "install_bench: take at least 7 rounds for a median" >&2
  exit 2
fi
for file in "$kvo" "$kvo_exe" "$module"; do
  [ -f "$file" ] || { echo "install_bench: $file is missing: build the host and win32 presets" >&2; exit 1; }
done
[ -d "$payload" ] || { echo "install_bench: no payload folder $payload" >&2; exit 1; }
for tool in makensis xvfb-run openbox wine wineserver i686-w64-mingw32-gcc; do
  command -v "$tool" >/dev/null || { echo "install_bench: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

# The programs and the Wine prefix stay between runs (a new prefix takes half a minute); the
# install targets are on tmpfs so that the disk does not time itself into the figures.
work=$win32_build/bench-install
if [ -z "${KVO_BENCH_INSIDE:-}" ]; then
  mkdir -p "$work"
  KVO_BENCH_INSIDE=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

export WINEPREFIX=$work/wine-prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
targets=$(mktemp -d /dev/shm/install-bench.XXXXXX)
openbox >/dev/null 2>&1 &
openbox_pid=$!
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$openbox_pid" 2>/dev/null || true
  rm -rf "$targets"
}
trap cleanup EXIT

# ---- The programs -------------------------------------------------------------------------------

tiny=$work/tiny
rm -rf "$tiny" && mkdir -p "$tiny"
for i in $(seq -w 1 200); do printf 'file %s\r\n' "$i" >"$tiny/f$i.txt"; done

printf 'int __stdcall WinMain(void* a, void* b, char* c, int d) { (void)a; (void)b; (void)c; (void)d; return 0; }\n' \
  >"$work/nothing.c"
i686-w64-mingw32-gcc -O2 -mwindows -o "$work/nothing.exe" "$work/nothing.c"
cat >"$work/window.c" <<'EOF'
#include <windows.h>
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
    (void)previous; (void)line; (void)show;
    DestroyWindow(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, NULL, NULL, instance, NULL));
    return 0;
}
EOF
i686-w64-mingw32-gcc -O2 -mwindows -o "$work/window.exe" "$work/window.c"

# make_ours NAME FOLDER [OPTIONS]: our setup program with FOLDER's contents at the top of the
# destination, packed with OPTIONS (default: KVO_OPTIONS).
make_ours() {
  # shellcheck disable=SC2086  # the options are words
  (cd "$2" && "$kvo" a ${3:-$kvo_options} -y --sfx="$module" "$work/$1.exe" $(ls -A)) >/dev/null
}

# make_nsis NAME FOLDER: the NSIS installer of the same contents; installs silently with /S into
# the folder given by /D=.
make_nsis() {
  cat >"$work/$1.nsi" <<EOF
Unicode true
SetCompressor /SOLID lzma
Name "$1"
OutFile "$work/$1.exe"
RequestExecutionLevel user
InstallDir "\$TEMP\\$1"
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File /r "$2/*"
SectionEnd
EOF
  makensis -V1 "$work/$1.nsi" >/dev/null
}

make_ours ours_payload "$payload"
make_ours ours_best "$payload" "$best_options"
make_nsis nsis_payload "$payload"
make_ours ours_tiny "$tiny"
make_nsis nsis_tiny "$tiny"
(cd "$tiny" && "$kvo" a -m5 -s -y "$work/tiny.kvo" $(ls -A)) >/dev/null

# ---- Timed runs ---------------------------------------------------------------------------------

# The Windows name of a host path (Wine's drive Z: is the root).
winpath() { echo "Z:${1//\//\\}"; }

# timed NAME COMMAND...: runs COMMAND in a new empty target folder (also its current folder) and
# appends its wall time in seconds to $work/NAME.times; fails on a non-zero exit.
timed() {
  local name=$1
  shift
  local target=$targets/$name
  rm -rf "$target" && mkdir -p "$target"
  local start=$EPOCHREALTIME
  (cd "$target" && "$@") >"$work/$name.out" 2>&1 || {
    echo "install_bench: $name failed (exit $?): $(tail -3 "$work/$name.out")" >&2
    exit 1
  }
  local end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.4f\n", $2 - $1 }' >>"$work/$name.times"
}

# same_tree NAME SOURCE: the target of NAME holds exactly SOURCE's files, byte for byte.
same_tree() {
  diff -r "$2" "$targets/$1" >/dev/null || {
    echo "install_bench: $1 did not install the same tree as $2" >&2
    exit 1
  }
}

names=(nothing window ours_payload ours_best nsis_payload ours_tiny nsis_tiny kvo_x kvo_t)
for name in "${names[@]}"; do rm -f "$work/$name.times"; done

# The prefix is made and the server warmed outside the timing.
# A new prefix is made first; its server must be gone before the persistent one starts.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi
wineserver -p
wine "$work/nothing.exe"
round() {
  timed nothing wine "$work/nothing.exe"
  timed window wine "$work/window.exe"
  timed ours_payload wine "$work/ours_payload.exe" /s
  same_tree ours_payload "$payload"
  timed ours_best wine "$work/ours_best.exe" /s
  same_tree ours_best "$payload"
  timed nsis_payload wine "$work/nsis_payload.exe" /S "/D=$(winpath "$targets/nsis_payload")"
  same_tree nsis_payload "$payload"
  timed ours_tiny wine "$work/ours_tiny.exe" /s
  same_tree ours_tiny "$tiny"
  timed nsis_tiny wine "$work/nsis_tiny.exe" /S "/D=$(winpath "$targets/nsis_tiny")"
  same_tree nsis_tiny "$tiny"
  timed kvo_x wine "$kvo_exe" x -y "$(winpath "$work/tiny.kvo")"
  same_tree kvo_x "$tiny"
  timed kvo_t wine "$kvo_exe" t "$(winpath "$work/tiny.kvo")"
}
round >/dev/null  # warm-up round: files cached, Wine's DLLs loaded once
for name in "${names[@]}"; do rm -f "$work/$name.times"; done
for ((r = 0; r < runs; r++)); do round; done

# ---- Report -------------------------------------------------------------------------------------

# spread NAME: "median min max" of NAME's times.
spread() { sort -n "$work/$1.times" | awk '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.3f %.3f %.3f\n", m, t[1], t[NR] }'; }
median() { spread "$1" | cut -d' ' -f1; }

echo "install_bench: $runs rounds, kvo $kvo_options (ours_best: $best_options), NSIS SetCompressor /SOLID lzma"
echo "payload: $(find "$payload" -type f | wc -l) files, $(du -sb "$payload" | cut -f1) bytes"
nsis_size=$(stat -c %s "$work/nsis_payload.exe")
for name in ours_payload ours_best; do
  ours_size=$(stat -c %s "$work/$name.exe")
  printf 'setup program size: %s %d B, NSIS %d B, ratio %.3f\n' "$name" "$ours_size" "$nsis_size" \
    "$(echo "$ours_size $nsis_size" | awk '{ print $1 / $2 }')"
done
printf '%-13s %8s %8s %8s   (seconds)\n' "" median min max
for name in "${names[@]}"; do
  read -r m lo hi < <(spread "$name")
  printf '%-13s %8s %8s %8s\n' "$name" "$m" "$lo" "$hi"
done
# ratio OURS PEER [window]: gross and net of the do-nothing program, and with "window" also net of
# the window program (for the installers; kvo.exe opens no window).
ratio() {
  echo "$(median "$1") $(median "$2") $(median nothing) $(median window) ${3:-}" |
    awk '{ printf "%.3f (net of Wine start %.3f", $1 / $2, ($1 - $3) / ($2 - $3)
           if ($5 == "window") printf ", of a window program %.3f", ($1 - $4) / ($2 - $4)
           print ")" }'
}
echo "install time ours / NSIS, payload:      $(ratio ours_payload nsis_payload window)"
echo "install time ours_best / NSIS, payload: $(ratio ours_best nsis_payload window)"
echo "install time ours / NSIS, 200 tiny files: $(ratio ours_tiny nsis_tiny window)"
echo "kvo.exe x / kvo.exe t, 200 tiny files:    $(ratio kvo_x kvo_t)"
