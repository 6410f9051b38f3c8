#!/usr/bin/env bash
# tests/e2e/module_e2e.sh - the installer module under Wine on a virtual screen, driven like a user.
#
# Usage: module_e2e.sh MODULE KVO PROBE WORK_DIR
#   MODULE    zovexsfx.exe          KVO    kvo.exe or a host kvo (makes the archives)
#   PROBE     window_probe.exe      WORK_DIR  where setup programs, logs and screenshots go
#
# Each case packs a small archive with an installer script, appends it to the module, starts the
# setup program, reads the dialog's texts with the probe, saves a screenshot of the screen, answers
# with the keyboard through xdotool and checks the exit code. Runs itself again inside xvfb-run
# with openbox as window manager (without one, Wine stalls about 2 s at every destroyed window).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
wine_run=$source_dir/scripts/wine-run

if [ $# -ne 4 ]; then
  echo "usage: module_e2e.sh MODULE KVO PROBE WORK_DIR" >&2
  exit 2
fi
module=$(realpath -m "$1") kvo=$(realpath -m "$2") probe=$(realpath -m "$3") work=$(realpath -m "$4")

if [ -z "${KVO_E2E_INSIDE:-}" ]; then
  for tool in xvfb-run openbox xdotool import; do
    command -v "$tool" >/dev/null || { echo "module_e2e: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
  done
  mkdir -p "$work"
  KVO_E2E_INSIDE=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

openbox >/dev/null 2>&1 &
openbox_pid=$!
trap 'kill $openbox_pid 2>/dev/null' EXIT

passed=0 failed=0
fail() {
  echo "FAIL [$case_name]: $*"
  failed=$((failed + 1))
  case_ok=0
}

# kvo.exe of the same build runs under Wine; a host kvo runs directly.
run_kvo() {
  case "$kvo" in
    *.exe) "$wine_run" "$kvo" "$@" ;;
    *) "$kvo" "$@" ;;
  esac
}

# make_setup NAME SCRIPT_TEXT: WORK/NAME/setup.exe with one stored file and SCRIPT_TEXT as its
# script (an empty text packs no comment).
make_setup() {
  local dir=$work/$1
  rm -rf "$dir" && mkdir -p "$dir/payload"
  echo "payload of $1" >"$dir/payload/readme.txt"
  local comment=()
  if [ -n "$2" ]; then
    printf '%s' "$2" >"$dir/script.txt"
    comment=(-z "$dir/script.txt")
  fi
  (cd "$dir/payload" && run_kvo a -m0 -y "${comment[@]/#$dir\//../}" ../archive.kvo readme.txt) \
    >"$dir/kvo.log" 2>&1 || { fail "kvo could not pack the archive: $(tail -3 "$dir/kvo.log")"; return 1; }
  cat "$module" "$dir/archive.kvo" >"$dir/setup.exe"
}

# start_setup NAME [ARGS...]: starts the setup program in its folder; sets setup_pid.
start_setup() {
  local dir=$work/$1
  shift
  (cd "$dir" && exec "$wine_run" "$dir/setup.exe" "$@") >"$dir/run.log" 2>&1 &
  setup_pid=$!
}

# probe TITLE: the probe's report of the window with this title, in $report; false when absent.
probe() {
  report=$("$wine_run" "$probe" "$1" 20000 2>/dev/null | tr -d '\r')
  echo "$report" | grep -q "^title="
}

field() { echo "$report" | sed -n "s/^$1=//p"; }

screenshot() { import -window root "$work/$1.png" 2>/dev/null || fail "no screenshot $1"; }

# press TITLE KEY: sends KEY to the window with this title as a user would.
press() {
  local id
  id=$(timeout 10 xdotool search --sync --limit 1 --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$id" ] || { fail "no X window named $1"; return 1; }
  # A real key press on the active window (XTEST), as from the keyboard. A synthetic event sent to
  # the window is seen by Wine twice, and the second copy closed the next test's first dialog.
  xdotool windowactivate --sync "$id" key --clearmodifiers "$2" 2>/dev/null
}

# expect_exit CODE: waits for the setup program (at most 20 s) and checks its exit code.
expect_exit() {
  local waited=0
  while kill -0 "$setup_pid" 2>/dev/null && [ $waited -lt 200 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$setup_pid" 2>/dev/null; then
    kill "$setup_pid"
    fail "the setup program did not end"
    return
  fi
  wait "$setup_pid"
  local code=$?
  [ "$code" -eq "$1" ] || fail "exit code $code, expected $1"
}

begin() { case_name=$1 case_ok=1; }
end() {
  if [ $case_ok -eq 1 ]; then
    echo "ok   [$case_name]"
    passed=$((passed + 1))
  fi
}

# ---- Cases -------------------------------------------------------------------------------------

begin "start dialog shows the script's title and text; Cancel ends with 255"
if make_setup start $'Title=Zovex E2E Setup\r\nText=Welcome to the end-to-end test.\r\nText=Second piece\r\n'; then
  start_setup start
  if probe "Zovex E2E Setup"; then
    screenshot start_dialog
    [ "$(field text103)" = "Welcome to the end-to-end test.<br>Second piece" ] || fail "text window: $(field text103)"
    # Wine registers the class name in capitals; class names compare without case.
    [ "$(field class103 | tr a-z A-Z)" = "RICHEDIT" ] || fail "text window class: $(field class103)"
    [ "$(field button1)" = "Install" ] || fail "Install button: $(field button1)"
    press "Zovex E2E Setup" Escape
  else
    fail "the start dialog did not appear"
  fi
  expect_exit 255
fi
end

begin "script values see the module's path as %sfxname%"
if make_setup sfxname $'Title=Zovex E2E Name\r\nText=Installing from %sfxname%\r\n'; then
  start_setup sfxname
  if probe "Zovex E2E Name"; then
    expected="Installing from Z:${work//\//\\}\\sfxname\\setup.exe"
    [ "$(field text103)" = "$expected" ] || fail "text window: $(field text103), expected $expected"
    press "Zovex E2E Name" Escape
  else
    fail "the start dialog did not appear"
  fi
  expect_exit 255
fi
end

begin "without a script the default text and title are shown"
if make_setup plain ""; then
  start_setup plain
  if probe "Zovex self-extracting archive"; then
    screenshot start_dialog_default
    case "$(field text103)" in
      " <ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"*"created automatically before extraction.</lI></ul>") ;;
      *) fail "default text: $(field text103)" ;;
    esac
    press "Zovex self-extracting archive" Escape
  else
    fail "the start dialog did not appear"
  fi
  expect_exit 255
fi
end

license_script=$'Title=Zovex E2E Licensed\r\nLicense=Zovex E2E License\r\n{\r\nYou agree to test this module.\r\nSecond line.  \r\n}\r\n'

begin "a declined license ends with 255 before the start dialog is shown"
if make_setup decline "$license_script"; then
  start_setup decline
  if probe "Zovex E2E License"; then
    screenshot license_dialog
    [ "$(field text101)" = 'You agree to test this module.\nSecond line.\n' ] || fail "license text: $(field text101)"
    [ "$(field button1)" = "Accept" ] || fail "Accept button: $(field button1)"
    press "Zovex E2E License" Escape
  else
    fail "the license dialog did not appear"
  fi
  expect_exit 255
  grep -q . "$work/decline/run.log" && fail "output from the module: $(head -3 "$work/decline/run.log")"
fi
end

begin "an accepted license leads to the start dialog"
if make_setup accept "$license_script"; then
  start_setup accept
  if probe "Zovex E2E License"; then
    press "Zovex E2E License" Return
    if probe "Zovex E2E Licensed"; then
      press "Zovex E2E Licensed" Escape
    else
      fail "no start dialog after Accept"
    fi
  else
    fail "the license dialog did not appear"
  fi
  expect_exit 255
fi
end

begin "the silent switch installs into the current folder without showing a window"
if make_setup silent $'Title=Zovex E2E Silent\r\nSetup=never-started.exe\r\n'; then
  start_setup silent /s
  expect_exit 0
  cmp -s "$work/silent/payload/readme.txt" "$work/silent/readme.txt" || fail "readme.txt was not installed"
fi
end

begin "Silent=2 shows the dialog and installs by itself"
if make_setup silent2 $'Title=Zovex E2E Silent 2\r\nSilent=2\r\nText=Never shown\r\n'; then
  start_setup silent2
  expect_exit 0
  cmp -s "$work/silent2/payload/readme.txt" "$work/silent2/readme.txt" || fail "readme.txt was not installed"
fi
end

begin "Install with a damaged file: the error line, the summary, Close ends with 3"
if make_setup damaged $'Title=Zovex E2E Damaged\r\n'; then
  # One byte of the stored file's data changes; its CRC no longer matches.
  sed -i 's/payload of damaged/payload of dAmaged/' "$work/damaged/setup.exe"
  start_setup damaged
  if probe "Zovex E2E Damaged"; then
    press "Zovex E2E Damaged" Return
    if probe "Error"; then
      screenshot damaged_summary
      press "Error" Return
    else
      fail "no summary message box"
    fi
    if probe "Zovex E2E Damaged"; then
      screenshot damaged_log
      [ "$(field button1)" = "Close" ] || fail "Install button after errors: $(field button1)"
      case "$(field text103)" in
        "Extracting readme.txt\nCRC failed in readme.txt\n"*) ;;
        *) fail "log: $(field text103)" ;;
      esac
      press "Zovex E2E Damaged" Return
    fi
  else
    fail "the start dialog did not appear"
  fi
  expect_exit 3
fi
end

begin "a fatal error in a silent run shows the log; Close ends the run with its code"
if make_setup fatal $'Title=Zovex E2E Fatal\r\nOverwrite=0\r\n'; then
  # The file exists and the script asks before replacing: the module's replace prompt answers
  # Cancel, which ends the extraction as a fatal stop.
  echo "kept" >"$work/fatal/readme.txt"
  start_setup fatal /s
  if probe "Zovex E2E Fatal"; then
    screenshot fatal_log
    [ "$(field button1)" = "Close" ] && [ "$(field enabled1)" = 1 ] ||
      fail "Close button after a fatal error: $(field button1), enabled $(field enabled1)"
    press "Zovex E2E Fatal" Return
  else
    fail "the silent run did not show its log"
  fi
  expect_exit 255
  [ "$(cat "$work/fatal/readme.txt")" = kept ] || fail "the existing readme.txt was changed"
fi
end

begin "without a display the dialog cannot open: nothing runs, exit code 2"
if make_setup nodisplay $'Title=Zovex E2E No Display\r\n'; then
  (cd "$work/nodisplay" && env -u DISPLAY "$wine_run" "$work/nodisplay/setup.exe" /s) \
    >"$work/nodisplay/run.log" 2>&1 &
  setup_pid=$!
  expect_exit 2
  [ -e "$work/nodisplay/readme.txt" ] && fail "readme.txt was installed"
fi
end

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
