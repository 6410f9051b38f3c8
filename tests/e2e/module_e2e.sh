#!/usr/bin/env bash
# tests/e2e/module_e2e.sh - the installer module under Wine on a virtual screen, driven like a user.
#
# Usage: module_e2e.sh MODULE KVO PROBE WORK_DIR RECORDER
#   MODULE    zovexsfx.exe          KVO    kvo.exe or a host kvo (makes the archives)
#   PROBE     window_probe.exe      WORK_DIR  where setup programs, logs and screenshots go
#   RECORDER  setup_recorder.exe, the setup program of the cases that start one
#
# Each case packs a small archive with an installer script, appends it to the module, starts the
# setup program, reads the dialog's texts with the probe, saves a screenshot of the screen, answers
# with the keyboard through xdotool and checks the exit code. Runs itself again inside xvfb-run
# with openbox as window manager (without one, Wine stalls about 2 s at every destroyed window).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
wine_run=$source_dir/scripts/wine-run

if [ $# -ne 5 ]; then
  echo "usage: module_e2e.sh MODULE KVO PROBE WORK_DIR RECORDER" >&2
  exit 2
fi
module=$(realpath -m "$1") kvo=$(realpath -m "$2") probe=$(realpath -m "$3") work=$(realpath -m "$4")
recorder=$(realpath -m "$5")
# The Wine prefix of this build (scripts/wine-run): Program Files, the temporary folder, the registry.
prefix=${KVO_BINARY_DIR:-$(dirname "$(dirname "$(dirname "$module")")")}/wine-prefix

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

# make_setup NAME SCRIPT_TEXT [FILE...]: WORK/NAME/setup.exe with the stored file readme.txt, the
# given files, and SCRIPT_TEXT as its script (an empty text packs no comment). kvo takes the
# options in pack_options as well.
pack_options=()
make_setup() {
  local dir=$work/$1 script=$2
  shift 2
  rm -rf "$dir" && mkdir -p "$dir/payload"
  echo "payload of $(basename "$dir")" >"$dir/payload/readme.txt"
  local names=(readme.txt) file
  for file in "$@"; do
    cp "$file" "$dir/payload/" && names+=("$(basename "$file")")
  done
  local comment=()
  if [ -n "$script" ]; then
    printf '%s' "$script" >"$dir/script.txt"
    comment=(-z "$dir/script.txt")
  fi
  (cd "$dir/payload" && run_kvo a -m0 -y "${pack_options[@]}" "${comment[@]/#$dir\//../}" ../archive.kvo "${names[@]}") \
    >"$dir/kvo.log" 2>&1 || { fail "kvo could not pack the archive: $(tail -3 "$dir/kvo.log")"; return 1; }
  cat "$module" "$dir/archive.kvo" >"$dir/setup.exe"
}

# start_setup NAME [ARGS...]: starts the setup program in its folder (setup.exe, or the first
# volume setup.part1.exe of a set); sets setup_pid.
start_setup() {
  local dir=$work/$1 program=setup.exe
  shift
  [ -e "$dir/setup.part1.exe" ] && program=setup.part1.exe
  (cd "$dir" && exec "$wine_run" "$dir/$program" "$@") >"$dir/run.log" 2>&1 &
  setup_pid=$!
}

# probe TITLE: the probe's report of the window with this title, in $report; false when absent.
probe() {
  report=$("$wine_run" "$probe" "$1" 20000 2>/dev/null | tr -d '\r')
  echo "$report" | grep -q "^title="
}

field() { echo "$report" | sed -n "s/^$1=//p"; }

# The Windows name of a path on the host (Wine's drive Z: is the root).
winpath() { echo "Z:${1//\//\\}"; }

# The host path of a Windows path on Wine's drive C:.
hostpath() {
  local path=${1//\\//}
  echo "$prefix/drive_c/${path#C:/}"
}

# set_text TITLE ID TEXT: types TEXT into control ID of the window with this title.
set_text() { "$wine_run" "$probe" --set-text "$1" "$2" "$3" >/dev/null 2>&1 || fail "could not set control $2 of $1"; }

# wait_for_record FILE: waits (at most 10 s) until the setup program that writes FILE has ended; a
# "Setup" program outside temp mode is not waited for by the module.
wait_for_record() {
  local waited=0
  while ! grep -q '^done=1' "$1" 2>/dev/null && [ $waited -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

# record_field FILE NAME: one line of a setup_recorder record.
record_field() { sed -n "s/^$2=//p" "$1" | tr -d '\r'; }

screenshot() { import -window root "$work/$1.png" 2>/dev/null || fail "no screenshot $1"; }

# press TITLE KEY: sends KEY to the window with this title as a user would.
press() {
  local id
  id=$(timeout 10 xdotool search --sync --limit 1 --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$id" ] || { fail "no X window named $1"; return 1; }
  # A real key press on the active window (XTEST), as from the keyboard. A synthetic event sent to
  # the window is seen by Wine twice, and the second copy closed the next test's first dialog.
  timeout 10 xdotool windowactivate --sync "$id" key --clearmodifiers "$2" 2>/dev/null ||
    fail "could not press $2 in $1"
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
    # The two Text lines are joined by a line break, shown without its markup.
    [ "$(field text103)" = 'Welcome to the end-to-end test.\nSecond piece' ] || fail "text window: $(field text103)"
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

begin "without the browser's HTML engine an HTML text shows at once as plain text, with no view left"
if make_setup htmlview $'Title=Zovex E2E Html\r\nText=<p>First <b>bold</b> paragraph</p>Second &amp; last\r\n'; then
  started=$(date +%s)
  start_setup htmlview
  if probe "Zovex E2E Html"; then
    # Waiting for a document that never comes would take the browser's 10 s for each text shown.
    [ $(($(date +%s) - started)) -lt 8 ] || fail "the text took $(($(date +%s) - started)) s to appear"
    [ "$(field text103)" = 'First bold paragraph\n\nSecond last' ] || fail "text window: $(field text103)"
    [ "$(field visible103)|$(field htmlviews)" = "1|0" ] || fail "text window visible $(field visible103), views $(field htmlviews)"
    press "Zovex E2E Html" Escape
  else
    fail "the start dialog did not appear"
  fi
  expect_exit 255
fi
end

begin "Browse opens the folder browser; the chosen folder goes into the destination box"
start_setup start
if probe "Zovex E2E Setup"; then
  press "Zovex E2E Setup" alt+w
  if probe "Browse for Folder"; then
    screenshot browse_folder
    # The browser opens on the desktop folder; OK takes it.
    press "Browse for Folder" Return
  else
    fail "no folder browser"
  fi
  probe "Zovex E2E Setup"
  [[ "$(field text101)" == *'\Desktop' ]] || fail "destination after Browse: $(field text101)"
  press "Zovex E2E Setup" Escape
else
  fail "the start dialog did not appear"
fi
expect_exit 255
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
    # The default text is HTML; the text window shows it without tags, each "<br>" a line break.
    expected=' Press Install button to start extraction.\n\n Use Browse button to select the destination'
    expected+=' folder from the folders tree. It can be also entered manually.\n\n If the destination'
    expected+=' folder does not exist, it will be created automatically before extraction.'
    [ "$(field text103)" = "$expected" ] || fail "default text: $(field text103)"
    press "Zovex self-extracting archive" Escape
  else
    fail "the start dialog did not appear"
  fi
  expect_exit 255
fi
end

license_script=$'Title=Zovex E2E Licensed\r\nLicense=Zovex E2E License\r\n{\r\nYou agree to test this module.\r\nSecond line.  \r\n\r\nNew paragraph.\r\n}\r\n'

begin "a declined license ends with 255 before the start dialog is shown"
if make_setup decline "$license_script"; then
  start_setup decline
  if probe "Zovex E2E License"; then
    screenshot license_dialog
    # A plain text: a single line break reads as a space, the blank line as one line break.
    [ "$(field text101)" = 'You agree to test this module. Second line.\nNew paragraph. ' ] ||
      fail "license text: $(field text101)"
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

begin "a setup program signed with osslsigncode still lists, tests, extracts and installs"
if make_setup signed $'Title=Zovex E2E Signed\r\n'; then
  dir=$work/signed
  # A throw-away certificate: the signature's validity is not what is tested, only that the
  # bytes it adds after the archive do not hide the archive.
  if openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Zovex SFX e2e" \
       -keyout "$dir/key.pem" -out "$dir/cert.pem" >"$dir/sign.log" 2>&1 &&
     osslsigncode sign -certs "$dir/cert.pem" -key "$dir/key.pem" -n "Zovex E2E Signed" \
       -in "$dir/setup.exe" -out "$dir/signed.exe" >>"$dir/sign.log" 2>&1; then
    cmp -s "$dir/setup.exe" "$dir/signed.exe" && fail "osslsigncode changed nothing"
    mv "$dir/signed.exe" "$dir/setup.exe"
    (cd "$dir" && run_kvo l setup.exe) >"$dir/l.log" 2>&1 || fail "kvo l of the signed program: $(tail -2 "$dir/l.log")"
    grep -q readme.txt "$dir/l.log" || fail "kvo l does not list readme.txt"
    (cd "$dir" && run_kvo t setup.exe) >"$dir/t.log" 2>&1 || fail "kvo t of the signed program: $(tail -2 "$dir/t.log")"
    (cd "$dir" && run_kvo x -y setup.exe out) >"$dir/x.log" 2>&1 || fail "kvo x of the signed program: $(tail -2 "$dir/x.log")"
    cmp -s "$dir/payload/readme.txt" "$dir/out/readme.txt" || fail "kvo x did not give readme.txt back"
    start_setup signed /s
    expect_exit 0
    cmp -s "$dir/payload/readme.txt" "$dir/readme.txt" || fail "the signed program did not install readme.txt"
  else
    fail "could not sign: $(tail -3 "$dir/sign.log")"
  fi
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

begin "a silent run of many files that ends with errors shows every line of its log"
if mkdir -p "$work/manyfiles" && for i in $(seq -w 1 150); do printf 'file %s\r\n' "$i" >"$work/manyfiles/f$i.txt"; done &&
  make_setup many $'Title=Zovex E2E Many\r\nPath=.\\Inst\r\n' "$work"/manyfiles/f*.txt; then
  # readme.txt, packed first, is damaged: its error line comes before the 150 lines that follow
  # it in quick succession.
  sed -i 's/payload of many/payload of mAny/' "$work/many/setup.exe"
  start_setup many /s
  if probe "Error"; then
    press "Error" Return
  else
    fail "no summary message box"
  fi
  if probe "Zovex E2E Many"; then
    expected="Extracting readme.txt\nCRC failed in readme.txt\n"
    for i in $(seq -w 1 150); do expected+="Extracting f$i.txt\n"; done
    [ "$(field text103)" = "$expected" ] || fail "log: $(field text103 | cut -c1-300)"
    [ "$(field progress104)" -ge 99 ] || fail "progress bar at $(field progress104) after the run"
    # The dialog opened only for the log shows what the run went by: the script's destination,
    # and the run over (Close enabled, the destination locked).
    [[ "$(field text101)" == *Inst && "$(field items101)" == *Inst ]] ||
      fail "destination box: $(field text101), list $(field items101)"
    [ "$(field button1)" = "Close" ] && [ "$(field enabled1)" = 1 ] ||
      fail "Close button after the run: $(field button1), enabled $(field enabled1)"
    cmp -s "$work/manyfiles/f150.txt" "$work/many/Inst/f150.txt" || fail "f150.txt was not installed"
    press "Zovex E2E Many" Return
  else
    fail "the silent run did not show its log"
  fi
  expect_exit 3
fi
end

begin "Cancel in the replace prompt of a silent run: the log is shown, Close ends with 255"
if make_setup fatal $'Title=Zovex E2E Fatal\r\nOverwrite=0\r\n'; then
  # The file exists and the script asks before replacing: Cancel ends the extraction as a fatal
  # stop.
  echo "kept" >"$work/fatal/readme.txt"
  start_setup fatal /s
  if probe "Confirm file replace"; then
    press "Confirm file replace" alt+c
  else
    fail "no replace prompt"
  fi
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

# ---- Destination ---------------------------------------------------------------------------------

begin "Path= relative, absolute with spaces and quotes, and under Program Files"
program_files="$prefix/drive_c/Program Files"
rm -rf "$program_files/Zovex E2E App"
abs_dest="$work/pathabs/abs dest"
if make_setup pathrel $'Path=.\\Data\r\n' && make_setup pathabs "Path=\"$(winpath "$abs_dest")\""$'\r\n' &&
  make_setup pathpf $'Path=Zovex E2E App\r\n'; then
  for name in pathrel pathabs pathpf; do
    start_setup $name /s
    expect_exit 0
  done
  [ -f "$work/pathrel/Data/readme.txt" ] || fail "Path=.\\Data did not install into Data"
  [ -f "$abs_dest/readme.txt" ] || fail "the quoted absolute path was not used"
  [ -f "$program_files/Zovex E2E App/readme.txt" ] || fail "Path=Zovex E2E App did not go under Program Files"
  # Without SavePath nothing is remembered.
  "$wine_run" reg query 'HKCU\Software\Zovex SFX' 2>/dev/null | grep -q "Zovex E2E App" &&
    fail "a folder was remembered without SavePath"
  rm -rf "$program_files/Zovex E2E App"
fi
end

begin "SavePath remembers the chosen folder and offers both folders next time"
"$wine_run" reg delete 'HKCU\Software\Zovex SFX' /f >/dev/null 2>&1
chosen=$(winpath "$work/savepath/chosen")
if make_setup savepath $'SavePath\r\nPath=Zovex E2E Saved\r\nTitle=Zovex E2E SavePath\r\n'; then
  start_setup savepath
  if probe "Zovex E2E SavePath"; then
    [ "$(field text101)" = 'C:\Program Files\Zovex E2E Saved' ] || fail "first destination: $(field text101)"
    [ "$(field items101)" = 'C:\Program Files\Zovex E2E Saved' ] || fail "first drop-down: $(field items101)"
    set_text "Zovex E2E SavePath" 101 "$chosen"
    press "Zovex E2E SavePath" Return
  else
    fail "the start dialog did not appear"
  fi
  expect_exit 0
  [ -f "$work/savepath/chosen/readme.txt" ] || fail "not installed into the chosen folder"
  "$wine_run" reg query 'HKCU\Software\Zovex SFX' 2>/dev/null | tr -d '\r' |
    grep -qF 'C%%Program Files%Zovex E2E Saved    REG_SZ    '"$chosen" ||
    fail "registry: $("$wine_run" reg query 'HKCU\Software\Zovex SFX' 2>&1 | tr -d '\r')"
  start_setup savepath
  if probe "Zovex E2E SavePath"; then
    screenshot savepath_second_run
    [ "$(field text101)" = "$chosen" ] || fail "second destination: $(field text101)"
    [ "$(field items101)" = "C:\\Program Files\\Zovex E2E Saved|$chosen" ] || fail "second drop-down: $(field items101)"
    press "Zovex E2E SavePath" Escape
  fi
  expect_exit 255
  # A remembered value of another type, or one longer than a path, is not taken.
  long_folder="C:\\$(printf 'x%.0s' $(seq 1100))"
  for value in "/t REG_DWORD /d 7" "/t REG_SZ /d $long_folder"; do
    # shellcheck disable=SC2086
    "$wine_run" reg add 'HKCU\Software\Zovex SFX' /v 'C%%Program Files%Zovex E2E Saved' $value /f >/dev/null 2>&1
    start_setup savepath
    if probe "Zovex E2E SavePath"; then
      [ "$(field text101)" = 'C:\Program Files\Zovex E2E Saved' ] || fail "destination with ${value:0:20}...: $(field text101)"
      press "Zovex E2E SavePath" Escape
    fi
    expect_exit 255
  done
  "$wine_run" reg delete 'HKCU\Software\Zovex SFX' /f >/dev/null 2>&1
fi
end

begin "TempMode question: No ends with 255; the silent switch skips it"
if make_setup tempno $'Title=Zovex E2E TempNo\r\nTempMode=Install the test?\\nSecond line@Zovex E2E Question\r\n'; then
  start_setup tempno
  if probe "Zovex E2E Question"; then
    screenshot tempmode_question
    press "Zovex E2E Question" n
  else
    fail "no TempMode question"
  fi
  expect_exit 255
  # With the silent switch the question is not asked and the installation goes on.
  start_setup tempno /s
  expect_exit 0
fi
end

begin "TempMode extracts into a new KvoSFX folder, waits for the setup program, removes the folder"
record=$work/tempmode/record.txt
if make_setup tempmode "Title=Zovex E2E Temp"$'\r\nTempMode\r\n'"Setup=setup_recorder.exe $(winpath "$record")"$'\r\n' "$recorder"; then
  start_setup tempmode
  expect_exit 0
  if [ -f "$record" ]; then
    cwd=$(record_field "$record" cwd)
    [[ "$cwd" =~ \\KvoSFX[0-9]+$ ]] || fail "setup program ran in $cwd"
    [ "$(record_field "$record" readme)" = "payload of tempmode" ] || fail "readme.txt was not extracted before the setup program"
    [ "$(record_field "$record" done)" = 1 ] || fail "the module did not wait for the setup program"
    [ -e "$(hostpath "$cwd")" ] && fail "the temporary folder $cwd was not removed"
  else
    fail "the setup program did not run"
  fi
fi
end

# ---- Setup programs, Delete, Shortcut ------------------------------------------------------------

begin "Setup receives the command-line tail and sees sfxname; Presetup runs first, a missing one is skipped"
record=$work/setup/record.txt pre_record=$work/setup/presetup.txt
if make_setup setup "Presetup=missing-prep"$'\r\n'"Presetup=$(winpath "$recorder") $(winpath "$pre_record")"$'\r\n'"Setup=setup_recorder.exe $(winpath "$record")"$'\r\n' "$recorder"; then
  start_setup setup /s -x "two words"
  expect_exit 0
  wait_for_record "$record"
  if [ -f "$record" ]; then
    [ "$(record_field "$record" args)" = '/s -x "two words"' ] || fail "setup arguments: $(record_field "$record" args)"
    [ "$(record_field "$record" sfxname)" = "$(winpath "$work/setup/setup.exe")" ] || fail "sfxname: $(record_field "$record" sfxname)"
    [ "$(record_field "$record" cwd)" = "$(winpath "$work/setup")" ] || fail "setup folder: $(record_field "$record" cwd)"
  else
    fail "the setup program did not run"
  fi
  if [ -f "$pre_record" ]; then
    [ "$(record_field "$pre_record" readme)" = "(none)" ] || fail "Presetup ran after the extraction"
    [ "$(record_field "$pre_record" done)" = 1 ] || fail "the module did not wait for Presetup"
  else
    fail "the Presetup program did not run"
  fi
fi
end

begin "Delete=*.bak deletes matching files; one in use is renamed for deletion at restart"
dest=$work/delete
if make_setup delete $'Delete=*.bak\r\nDelete=..\\outside.bak\r\n'; then
  echo a >"$dest/a.bak" && echo b >"$dest/b.bak" && echo keep >"$dest/keep.txt"
  echo outside >"$work/outside.bak"
  cp "$recorder" "$dest/inuse.bak" && echo taken >"$dest/inuse.bak.0.tmp"
  # The program file stays mapped, as a running program's file is: it cannot be deleted, only renamed.
  (cd "$dest" && exec "$wine_run" "$probe" --hold inuse.bak 8000) >"$dest/hold.log" 2>&1 &
  hold_pid=$!
  for _ in $(seq 100); do grep -q held "$dest/hold.log" 2>/dev/null && break; sleep 0.1; done
  start_setup delete /s
  expect_exit 0
  [ -e "$dest/a.bak" ] || [ -e "$dest/b.bak" ] && fail "a matching file was not deleted"
  [ -f "$dest/keep.txt" ] || fail "keep.txt was deleted"
  [ -f "$work/outside.bak" ] || fail "a mask outside the destination deleted a file"
  [ -e "$dest/inuse.bak" ] && fail "the file in use kept its name"
  [ -f "$dest/inuse.bak.1.tmp" ] || fail "the file in use was not renamed to the next free .tmp name"
  kill $hold_pid 2>/dev/null
  wait $hold_pid 2>/dev/null
  rm -f "$work/outside.bak"
fi
end

begin "Shortcut creates a working .lnk in the desktop folder"
if make_setup shortcut $'Shortcut=D,readme.txt -f,,Zovex readme,Zovex E2E Link\r\n'; then
  # Wine mirrors new shortcuts into the Unix desktop's menus under HOME: keep that in the test folder.
  mkdir -p "$work/shortcut/home"
  (cd "$work/shortcut" && HOME=$work/shortcut/home exec "$wine_run" "$work/shortcut/setup.exe" /s) >"$work/shortcut/run.log" 2>&1 &
  setup_pid=$!
  expect_exit 0
  report=$("$wine_run" "$probe" --read-link "Zovex E2E Link.lnk" 2>/dev/null | tr -d '\r')
  [ "$(field exists)" = 1 ] || fail "no shortcut on the desktop"
  [ "$(field target)" = "$(winpath "$work/shortcut/readme.txt")" ] || fail "target: $(field target)"
  [ "$(field args)" = "-f" ] || fail "arguments: $(field args)"
  [ "$(field description)" = "Zovex readme" ] || fail "description: $(field description)"
  [ "$(field workdir)" = "$(winpath "$work/shortcut")" ] || fail "working folder: $(field workdir)"
fi
end

# ---- The replace prompt --------------------------------------------------------------------------

# replace_setup NAME: a setup program whose readme.txt and second.txt already exist in its folder.
replace_setup() {
  echo second >"$work/second.txt"
  make_setup "$1" $'Title=Zovex E2E Replace\r\n' "$work/second.txt" || return 1
  echo "existing readme" >"$work/$1/readme.txt"
  echo "existing second" >"$work/$1/second.txt"
}

# answer_replace KEY: waits for the replace prompt and presses KEY in it.
answer_replace() {
  if probe "Confirm file replace"; then
    press "Confirm file replace" "$1"
  else
    fail "no replace prompt"
  fi
}

begin "replace prompt: sizes and dates of both files; Yes replaces, No keeps"
if replace_setup replaceyes; then
  head -c 1234567 /dev/zero >"$work/replaceyes/readme.txt"
  start_setup replaceyes /s
  if probe "Confirm file replace"; then
    screenshot replace_prompt
    [ "$(field text101)" = "readme.txt" ] || fail "name: $(field text101)"
    [ "$(field text104)" = "1,234,567 bytes" ] || fail "existing size: $(field text104)"
    [ "$(field text105)" = "22 bytes" ] || fail "archived size: $(field text105)"
    [[ "$(field text106)" == "modified on "* ]] || fail "existing time: $(field text106)"
    [[ "$(field text107)" == "modified on "* ]] || fail "archived time: $(field text107)"
    press "Confirm file replace" alt+y
  else
    fail "no replace prompt"
  fi
  answer_replace alt+n
  expect_exit 0
  [ "$(cat "$work/replaceyes/readme.txt")" = "payload of replaceyes" ] || fail "Yes did not replace readme.txt"
  [ "$(cat "$work/replaceyes/second.txt")" = "existing second" ] || fail "No replaced second.txt"
fi
end

for answer in alt+a alt+l; do
  begin "replace prompt: $([ $answer = alt+a ] && echo Yes || echo No) to All answers the later file too"
  name=replaceall${answer#alt+}
  if replace_setup $name; then
    start_setup $name /s
    answer_replace $answer
    # With both files kept nothing was extracted, which the run reports as a warning (exit 1).
    expect_exit $([ $answer = alt+a ] && echo 0 || echo 1)
    if [ $answer = alt+a ]; then
      [ "$(cat "$work/$name/second.txt")" = second ] || fail "Yes to All did not replace second.txt"
    else
      [ "$(cat "$work/$name/second.txt")" = "existing second" ] || fail "No to All replaced second.txt"
    fi
  fi
  end
done

begin "replace prompt: Rename writes under the new name; a cancelled rename asks again"
if replace_setup rename; then
  start_setup rename /s
  answer_replace alt+r
  if probe "Rename"; then
    screenshot rename_dialog
    [ "$(field text101)" = "readme.txt" ] || fail "old name: $(field text101)"
    set_text "Rename" 102 "renamed.txt"
    press "Rename" Return
  else
    fail "no rename dialog"
  fi
  # second.txt: Rename, then Cancel in the rename dialog brings the prompt back; No keeps it.
  answer_replace alt+r
  if probe "Rename"; then press "Rename" Escape; else fail "no rename dialog"; fi
  answer_replace alt+n
  expect_exit 0
  [ "$(cat "$work/rename/renamed.txt" 2>/dev/null)" = "payload of rename" ] || fail "renamed.txt was not written"
  [ "$(cat "$work/rename/readme.txt")" = "existing readme" ] || fail "the renamed file replaced readme.txt"
  [ "$(cat "$work/rename/second.txt")" = "existing second" ] || fail "second.txt was replaced"
fi
end

# ---- The password prompt -------------------------------------------------------------------------

begin "password prompt: asked once for two encrypted files; the password opens both"
echo second >"$work/second.txt"
pack_options=(-pZovex-e2e)
if make_setup password $'Title=Zovex E2E Password\r\n' "$work/second.txt"; then
  start_setup password /s
  if probe "Enter password"; then
    screenshot password_prompt
    [ "$(field text102)" = "readme.txt" ] || fail "file name: $(field text102)"
    set_text "Enter password" 101 "Zovex-e2e"
    press "Enter password" Return
  else
    fail "no password prompt"
  fi
  expect_exit 0
  [ "$(cat "$work/password/readme.txt" 2>/dev/null)" = "payload of password" ] || fail "readme.txt was not decrypted"
  [ "$(cat "$work/password/second.txt" 2>/dev/null)" = second ] || fail "second.txt was not decrypted"
fi
end

begin "password prompt: Cancel logs the file as not extracted; nothing extracted ends with 1"
if make_setup passcancel $'Title=Zovex E2E Password Cancel\r\n'; then
  start_setup passcancel /s
  if probe "Enter password"; then
    press "Enter password" Escape
  else
    fail "no password prompt"
  fi
  # The file without a password is an error line: the summary, then the log with Close.
  if probe "Error"; then press "Error" Return; else fail "no summary message box"; fi
  if probe "Zovex E2E Password Cancel"; then
    case "$(field text103)" in
      *"Wrong password for readme.txt"*) ;;
      *) fail "log: $(field text103)" ;;
    esac
    press "Zovex E2E Password Cancel" Return
  else
    fail "the log was not shown"
  fi
  # The run extracted nothing, a warning recorded before the stop could turn into 255.
  expect_exit 1
  [ -e "$work/passcancel/readme.txt" ] && fail "readme.txt was written"
fi
pack_options=()
end

# ---- PPM-packed entries ---------------------------------------------------------------------------

begin "text packed with the PPM model between LZ entries of one solid stream installs byte-exact"
# At -m5 the text files (readme.txt, this script, notes.txt) go through the PPM model and the probe
# program through LZ, so the stream switches from PPM to LZ and back.
cp "$0" "$work/module_e2e.sh.txt"
for i in $(seq 1 400); do echo "line $i of the notes: the model predicts text from what came before"; done >"$work/notes.txt"
pack_options=(-m5 -s)
if make_setup ppm $'Title=Zovex E2E PPM\r\n' "$work/module_e2e.sh.txt" "$probe" "$work/notes.txt"; then
  start_setup ppm /s
  expect_exit 0
  for file in module_e2e.sh.txt "$(basename "$probe")" notes.txt; do
    cmp -s "$work/ppm/payload/$file" "$work/ppm/$file" || fail "$file differs from what was packed"
  done
  [ "$(cat "$work/ppm/readme.txt" 2>/dev/null)" = "payload of ppm" ] || fail "readme.txt was not installed"
fi
pack_options=()
end

# ---- Translations ----------------------------------------------------------------------------------

# key KIND CONTEXT TEXT: the key of a text as a message block writes it, computed by Python's zlib.
key() { python3 -c 'import sys, zlib; print("%08x" % zlib.crc32((sys.argv[1] + sys.argv[2] + sys.argv[3]).encode("cp1252")))' "$@"; }

# lang_setup NAME BLOCK_FILE SCRIPT_TEXT: WORK/NAME/setup.exe made by kvo a --sfx --lang.
lang_setup() {
  local dir=$work/$1 block=$2 script=$3
  rm -rf "$dir" && mkdir -p "$dir/payload"
  echo "payload of $1" >"$dir/payload/readme.txt"
  cp "$module" "$dir/zovexsfx.exe" && cp "$block" "$dir/lang.txt"
  printf '%s' "$script" >"$dir/script.txt"
  (cd "$dir/payload" && run_kvo a -m0 -y "${pack_options[@]}" --sfx=../zovexsfx.exe --lang=../lang.txt \
    -z ../script.txt ../setup.exe readme.txt) >"$dir/kvo.log" 2>&1 ||
    { fail "kvo could not make the setup program: $(tail -3 "$dir/kvo.log")"; return 1; }
}

begin "the module holds neither the message marker nor the archive signature"
grep -c -a -F '***messages**' "$module" >/dev/null && fail "the module holds the marker"
grep -c -a -P 'Kvo!\x1a\x07' "$module" >/dev/null && fail "the module holds the archive signature"
end

german=$work/german.txt
{
  printf '%s\r\n' '***messages** German'
  printf '%s="%s"\r\n' "$(key '$' STARTDLG Install)" "Installieren" \
    "$(key '$' STARTDLG Cancel)" "Abbrechen" \
    "$(key '$' STARTDLG '&Destination folder')" "&Zielordner" \
    "$(key '$' LICENSEDLG License)" "Lizenz" \
    "$(key '$' LICENSEDLG Accept)" "Annehmen" \
    "$(key '$' LICENSEDLG Decline)" "Ablehnen" \
    "$(key '$' GETPASSWORD1 'Enter password')" "Kennwort eingeben" \
    "$(key '$' GETPASSWORD1 '&Enter password for the encrypted file:')" "&Kennwort der verschl\xfcsselten Datei:" \
    "$(key s '' Close)" "Schlie\xdfen" \
    "$(key s '' Error)" "Fehler" \
    "$(key s '' 'Wrong password for %s')" "Falsches Kennwort f\xfcr %s"
} >"$german.raw"
# The umlauts as single bytes of the ANSI code page (1252).
printf '%b' "$(cat "$german.raw")" >"$german"

begin "a German message block: license, start dialog, password prompt and Close in German"
pack_options=(-pZovex-e2e)
if lang_setup german "$german" $'Title=Zovex E2E Deutsch\r\nLicense\r\n{\r\nBitte lesen.\r\n}\r\n'; then
  start_setup german
  if probe "Lizenz"; then
    screenshot german_license
    [ "$(field button1)|$(field button2)" = "Annehmen|Ablehnen" ] || fail "license buttons: $(field button1)|$(field button2)"
    press "Lizenz" Return
  else
    fail "no German license dialog"
  fi
  if probe "Zovex E2E Deutsch"; then
    screenshot german_start
    [ "$(field button1)|$(field button2)" = "Installieren|Abbrechen" ] || fail "start buttons: $(field button1)|$(field button2)"
    press "Zovex E2E Deutsch" Return
  else
    fail "no start dialog"
  fi
  if probe "Kennwort eingeben"; then
    screenshot german_password
    # The file name is set by the prompt after the translation and stays as it is.
    [ "$(field text102)" = "readme.txt" ] || fail "file name: $(field text102)"
    press "Kennwort eingeben" Escape
  else
    fail "no German password prompt"
  fi
  if probe "Fehler"; then press "Fehler" Return; else fail "no German error summary"; fi
  if probe "Zovex E2E Deutsch"; then
    screenshot german_close
    [[ "$(field button1)" == Schlie?*en ]] || fail "Close button: $(field button1)"
    [[ "$(field text103)" == *"Falsches Kennwort f"*"r readme.txt"* ]] || fail "log: $(field text103)"
    press "Zovex E2E Deutsch" Return
  fi
  expect_exit 1
fi
pack_options=()
end

# english_start NAME: the start dialog of NAME shows the English buttons and default text; sets report.
english_start() {
  start_setup "$1"
  if probe "Zovex self-extracting archive"; then
    [ "$(field button1)|$(field button2)" = "Install|Cancel" ] || fail "buttons: $(field button1)|$(field button2)"
    [[ "$(field text103)" == " Press Install button to start extraction."* ]] || fail "default text: $(field text103)"
  else
    fail "the start dialog did not appear"
  fi
}

begin "kvo lang-template fed back unchanged leaves every text English"
run_kvo lang-template --dialogs >"$work/template.txt" 2>"$work/template.err" || fail "lang-template failed"
if lang_setup template "$work/template.txt" ""; then
  english_start template
  screenshot template_start
  english_client=$(field client)
  press "Zovex self-extracting archive" Escape
  expect_exit 255
fi
end

begin "a block after the archive is ignored"
if make_setup after ""; then
  cat "$german" >>"$work/after/setup.exe"
  english_start after
  press "Zovex self-extracting archive" Escape
  expect_exit 255
fi
end

begin "a scale entry enlarges the start dialog; the layout entry mirrors it"
printf '%s\r\n%s="120*110"\r\n' '***messages**' "$(key '$' STARTDLG '')" >"$work/scale.txt"
printf '%s\r\n%s="RTL"\r\n' '***messages**' "$(key '$' LTR LTR)" >"$work/rtl.txt"
if lang_setup scale "$work/scale.txt" "" && lang_setup rtl "$work/rtl.txt" ""; then
  start_setup scale
  if probe "Zovex self-extracting archive"; then
    screenshot scale_start
    width=${english_client%x*} height=${english_client#*x}
    scaled=$(field client)
    # The client area is 120 % by 110 % of the unscaled one, give or take the frame's rounding.
    python3 -c "import sys; w, h = map(int, '$scaled'.split('x')); sys.exit(not (abs(w - $width * 1.2) <= 3 and abs(h - $height * 1.1) <= 3))" ||
      fail "scaled client $scaled, unscaled $english_client"
    press "Zovex self-extracting archive" Escape
  else
    fail "the scaled start dialog did not appear"
  fi
  expect_exit 255
  start_setup rtl
  if probe "Zovex self-extracting archive"; then
    screenshot rtl_start
    (( 0x$(field exstyle) & 0x400000 )) || fail "no right-to-left layout: exstyle $(field exstyle)"
    press "Zovex self-extracting archive" Escape
  else
    fail "the mirrored start dialog did not appear"
  fi
  expect_exit 255
fi
end

# ---- Volumes -------------------------------------------------------------------------------------

# make_volumes NAME: WORK/NAME/setup.part1.exe, .part2.kvo and .part3.kvo from kvo a --sfx -v,
# each at most the module's size and 40,000 bytes. The module counts in the first volume, which
# leaves 40,000 bytes of archive there; the payload holds a file that is cut over all three.
make_volumes() {
  local dir=$work/$1
  rm -rf "$dir" && mkdir -p "$dir/payload"
  echo "payload of $1" >"$dir/payload/readme.txt"
  head -c 300000 /dev/urandom >"$dir/payload/big.bin"
  printf 'Title=Zovex E2E Volumes\r\n' >"$dir/script.txt"
  local size=$(($(stat -c %s "$module") + 40000))
  (cd "$dir/payload" && run_kvo a -m0 -y -v "$size" "--sfx=$(winpath_for_kvo "$module")" \
    -z ../script.txt ../setup.exe readme.txt big.bin) >"$dir/kvo.log" 2>&1 ||
    { fail "kvo could not pack the volumes: $(tail -3 "$dir/kvo.log")"; return 1; }
  for volume in setup.part1.exe setup.part2.kvo setup.part3.kvo; do
    [ -e "$dir/$volume" ] || { fail "no $volume: $(ls "$dir")"; return 1; }
  done
  [ -e "$dir/setup.part4.kvo" ] && { fail "more than three volumes"; return 1; }
  return 0
}

# kvo.exe under Wine takes Windows names; a host kvo takes host paths.
winpath_for_kvo() {
  case "$kvo" in
    *.exe) winpath "$1" ;;
    *) echo "$1" ;;
  esac
}

installed_whole() {
  cmp -s "$work/$1/payload/readme.txt" "$work/$1/readme.txt" &&
    cmp -s "$work/$1/payload/big.bin" "$work/$1/big.bin"
}

begin "a setup program of three volumes installs byte-exact silently"
if make_volumes volumes; then
  start_setup volumes /s
  expect_exit 0
  installed_whole volumes || fail "the files were not installed whole"
  # The same set on Linux: kvo x of the host build.
  host_kvo=$source_dir/build/host-asan/src/cli/kvo
  [ -x "$host_kvo" ] || host_kvo=$source_dir/build/host/src/cli/kvo
  if [ -x "$host_kvo" ]; then
    "$host_kvo" x "$work/volumes/setup.part1.exe" "$work/volumes/linux" >"$work/volumes/linux.log" 2>&1 ||
      fail "kvo x on Linux: $(tail -3 "$work/volumes/linux.log")"
    cmp -s "$work/volumes/payload/big.bin" "$work/volumes/linux/big.bin" || fail "kvo x on Linux: big.bin differs"
  else
    echo "note [$case_name]: no host kvo built; the Linux extraction is not checked here"
  fi
fi
end

begin "next-volume prompt: Browse opens the file browser; a path typed in is taken"
if make_volumes volprompt; then
  mkdir -p "$work/volprompt/moved"
  mv "$work/volprompt/setup.part2.kvo" "$work/volprompt/setup.part3.kvo" "$work/volprompt/moved/"
  start_setup volprompt /s
  if probe "Next volume is required"; then
    screenshot next_volume_prompt
    [ "$(field text101)" = "$(winpath "$work/volprompt/setup.part2.kvo")" ] ||
      fail "volume name: $(field text101)"
    press "Next volume is required" alt+b
    if probe "Next volume"; then
      screenshot next_volume_browse
      press "Next volume" Escape
    else
      fail "no file browser"
    fi
    probe "Next volume is required" || fail "the prompt did not come back after Browse"
    set_text "Next volume is required" 101 "$(winpath "$work/volprompt/moved/setup.part2.kvo")"
    press "Next volume is required" Return
  else
    fail "no next-volume prompt"
  fi
  # The third volume is found beside the second.
  expect_exit 0
  installed_whole volprompt || fail "the files were not installed whole"
fi
end

begin "next-volume prompt: Cancel fails the cut file; Close ends with 3"
if make_volumes volcancel; then
  mv "$work/volcancel/setup.part2.kvo" "$work/volcancel/elsewhere.kvo"
  start_setup volcancel /s
  if probe "Next volume is required"; then
    press "Next volume is required" Escape
  else
    fail "no next-volume prompt"
  fi
  if probe "Error"; then press "Error" Return; else fail "no summary message box"; fi
  if probe "Zovex E2E Volumes"; then
    screenshot next_volume_cancelled
    case "$(field text103)" in
      *"The required volume is absent\nCRC failed in big.bin"*) ;;
      *) fail "log: $(field text103)" ;;
    esac
    press "Zovex E2E Volumes" Return
  else
    fail "the log was not shown"
  fi
  expect_exit 3
  [ -e "$work/volcancel/big.bin" ] && fail "big.bin was left behind"
  cmp -s "$work/volcancel/payload/readme.txt" "$work/volcancel/readme.txt" || fail "readme.txt was not installed"
fi
end

begin "without a display the dialog cannot open: nothing runs, exit code 2"
if make_setup nodisplay $'Title=Zovex E2E No Display\r\n'; then
  (cd "$work/nodisplay" && env -u DISPLAY "$wine_run" "$work/nodisplay/setup.exe") \
    >"$work/nodisplay/run.log" 2>&1 &
  setup_pid=$!
  expect_exit 2
  [ -e "$work/nodisplay/readme.txt" ] && fail "readme.txt was installed"
fi
end

begin "a silent run that needs no window installs without a display"
if make_setup nodisplaysilent $'Title=Zovex E2E No Display Silent\r\nPath=.\\Sub\r\n'; then
  (cd "$work/nodisplaysilent" && env -u DISPLAY "$wine_run" "$work/nodisplaysilent/setup.exe" /s) \
    >"$work/nodisplaysilent/run.log" 2>&1 &
  setup_pid=$!
  expect_exit 0
  cmp -s "$work/nodisplaysilent/payload/readme.txt" "$work/nodisplaysilent/Sub/readme.txt" ||
    fail "readme.txt was not installed into the script's folder"
fi
end

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
