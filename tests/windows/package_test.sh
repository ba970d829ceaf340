#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows zip and installer as a sysop meets them, under wine: what the
# zip holds, the daily task filled in by quoxel-schedule.cmd for awkward
# board folders typed at a prompt, and the installer's silent install, the
# programs run from the install folder and through the PATH, the Start
# menu's entries and the event source, the event a failed run leaves, an
# upgrade over the previous release's setup, and the uninstall leaving
# nothing behind. Wine cannot run Task Scheduler, so the task is judged as a
# file: against the task schema's rules, read back by xmllint. Wine has no
# event log either: the event is judged by the call wine traces, and its
# text by the message file setup registers, read as Event Viewer reads it.
#   tests/windows/package_test.sh ZIP SETUP WORK PREVIOUS_SETUP
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
zip=$(realpath "$1")
setup=$(realpath "$2")
work=$3
previous_setup=$(realpath "$4")
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
failed=0
fail() { echo "FAILED: $*"; failed=1; }

name=$(basename "$zip" .zip)
version=${name#quoxel-}
version=${version%-windows-x64}

# ---- The zip ----------------------------------------------------------------
unzip -q "$zip" -d "$work/unzipped"
tree=$work/unzipped/$name
for file in README.txt MANUAL.txt LICENSE.txt quoxel-daily.xml quoxel-schedule.cmd quoxel-task.exe \
  examples/quoxel.cfg examples/quoxel.dat; do
  [ -f "$tree/$file" ] || fail "no $file in the zip"
done
for page in quoxel quoxel-check quoxel-view quoxel-import; do
  [ -s "$tree/man/$page.1.html" ] || fail "no manual page $page in the zip"
done
# Windows text: every line ends CR LF, the last one included.
for file in README.txt MANUAL.txt LICENSE.txt quoxel-schedule.cmd; do
  lines=$(wc -l <"$tree/$file")
  with_cr=$(grep -c $'\r$' "$tree/$file" || true)
  [ "$lines" -gt 0 ] && [ "$lines" = "$with_cr" ] && [ "$(tail -c 1 "$tree/$file" | od -An -tx1)" = " 0a" ] ||
    fail "$file does not end every line with CR LF"
done
cmp -s "$tree/examples/quoxel.dat" "$source_dir/examples/quoxel.dat" || fail "the example board's quoxel.dat changed in the zip"
# README.txt is a Windows user's text: it names no tool, path or package of
# Linux's alone, and no picture it does not ship; it has the parts a sysop
# needs.
linux_only='apt-get|apt install|dpkg|\.deb\b|debian|systemd|systemctl|journalctl|crontab|cron\.d|sudo|chmod|chown|setpriv|iconv|/etc/|/usr/|/srv/|/lib/|/var/|/dev/|/home/|\.sh\b|\.png|\.svg|!\['
if grep -n -i -E "$linux_only" "$tree/README.txt" >"$work/out"; then
  fail "README.txt names what only Linux has: $(tr -d '\r' <"$work/out" | tr '\n' ' ')"
fi
for heading in 'UNPACK OR INSTALL' 'MAKE A BOARD FOLDER' 'CHECK IT WITH QUOXEL-CHECK' 'SCHEDULE IT' 'IMPORT SAYINGS' \
  'EXIT STATUS' 'LONG PATHS' 'WHAT IS NOT TESTED ON REAL WINDOWS'; do
  grep -q "^$heading"$'\r$' "$tree/README.txt" || fail "README.txt has no part $heading"
done
# MANUAL.txt is the Linux-first manual: it says so first, and marks the
# chapters that do not apply on Windows.
manual_lines=$(tr -d '\r' <"$tree/MANUAL.txt")
grep -q '^> \*\*On Windows, read README.txt first\*\*: it is the Windows guide' <<<"$manual_lines" ||
  fail "MANUAL.txt does not send a Windows reader to README.txt first"
for heading in 'Install and package' 'The service' 'Speed and memory'; do
  grep -qxF "## $heading [Linux only]" <<<"$manual_lines" || fail "MANUAL.txt does not mark $heading as Linux only"
done
# Static 64-bit console programs that need nothing but what every Windows has.
programs=()
for exe in "$tree"/*.exe; do
  program=$(basename "$exe" .exe)
  programs+=("$program")
  kind=$(file -b "$exe")
  [[ $kind == "PE32+ executable (console) x86-64"* ]] || fail "$program.exe is $kind"
  # No C++ runtime, winpthread or libgcc DLL to ship beside it.
  for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p'); do
    case ${dll,,} in
      kernel32.dll | msvcrt.dll | advapi32.dll) ;;
      *) fail "$program.exe needs $dll, which Windows does not have" ;;
    esac
  done
  # The application manifest, which lets Windows give it paths over 260
  # characters where LongPathsEnabled is set.
  strings "$exe" | grep -q '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' ||
    fail "$program.exe has no longPathAware manifest"
  objdump_symbols=$(x86_64-w64-mingw32-objdump -h "$exe")
  grep -q '\.debug' <<<"$objdump_symbols" && fail "$program.exe is not stripped"
done
echo "programs in the zip: ${programs[*]}"

# ---- A wine session of our own ----------------------------------------------
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# Wine would copy the Start menu's shortcuts into this machine's own menus.
export WINEDLLOVERRIDES=winemenubuilder.exe=d
# The server first, every standard handle on /dev/null: the first wine
# process starts wine's services, which would keep a pipe of ours open.
setsid wineserver -p </dev/null >/dev/null 2>&1 &
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1
# A crash exits 0 while the crash debugger is on.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
  </dev/null >/dev/null 2>&1
windows_path() { winepath -w "$1" 2>/dev/null; }
c_drive=$WINEPREFIX/drive_c

# What the XPath expression gives for the task file (UTF-16, as written).
xpath() { xmllint --xpath "string($2)" "$1" 2>/dev/null || true; }
element() { xpath "$1" "//*[local-name()='$2']"; }

# ---- The daily task, as typed at a prompt -----------------------------------
# Each case is a line a sysop types, put in a batch file in the console's
# code page (437, as cmd reads batch files), and the working folder the task
# must get. A trailing backslash would swallow the closing quote on the
# next program's command line.
tree_windows=$(windows_path "$tree")
board_windows=$(windows_path "$work")\\board
mkdir -p "$work/board"
schedule_cases=(
  "spaces|\"C:\\BBS\\Cedar Hollow\" bbs|C:\\BBS\\Cedar Hollow|bbs"
  "ampersand in folder and account|\"C:\\BBS\\Tom & Jerry\" \"CEDAR\\bbs & co\"|C:\\BBS\\Tom & Jerry|CEDAR\\bbs & co"
  "accents|\"C:\\BBS\\Café\" René|C:\\BBS\\Café|René"
  "trailing backslash|\"C:\\BBS\\Cedar Hollow\\\" bbs|C:\\BBS\\Cedar Hollow|bbs"
  "drive root|D:\\ bbs|D:\\|bbs"
  "UNC path, trailing backslash|\"\\\\fileserver\\bbs share\\cedar\\\" bbs|\\\\fileserver\\bbs share\\cedar|bbs"
  "relative folder|board bbs|$board_windows|bbs"
)
for entry in "${schedule_cases[@]}"; do
  IFS='|' read -r label typed folder account <<<"$entry"
  rm -f "$work/task.xml"
  printf '@echo off\r\ncall "%s\\quoxel-schedule.cmd" /xml task.xml %s\r\n' "$tree_windows" "$typed" |
    iconv -f UTF-8 -t CP437 >"$work/typed.cmd"
  status=0
  (cd "$work" && wine cmd /c typed.cmd </dev/null >"$work/out" 2>&1) || status=$?
  if [ "$status" != 0 ] || [ ! -f "$work/task.xml" ]; then
    fail "schedule, $label: exit status $status, $(cat "$work/out")"
    continue
  fi
  [ "$(head -c 2 "$work/task.xml" | od -An -tx1)" = " ff fe" ] || fail "schedule, $label: not UTF-16 after a byte order mark"
  xmllint --noout --schema "$source_dir/tests/windows/task-schema.xsd" "$work/task.xml" 2>"$work/out" ||
    fail "schedule, $label: $(cat "$work/out")"
  [ "$(element "$work/task.xml" WorkingDirectory)" = "$folder" ] ||
    fail "schedule, $label: working folder $(element "$work/task.xml" WorkingDirectory), not $folder"
  [ "$(element "$work/task.xml" UserId)" = "$account" ] ||
    fail "schedule, $label: account $(element "$work/task.xml" UserId), not $account"
  [ "$(element "$work/task.xml" Command)" = "\"$tree_windows\\quoxel.exe\"" ] ||
    fail "schedule, $label: command $(element "$work/task.xml" Command)"
done

# The system account is refused, and nothing is written.
rm -f "$work/task.xml"
status=0
(cd "$work" && wine cmd /c "$tree_windows\\quoxel-schedule.cmd" /xml task.xml 'C:\BBS' 'NT AUTHORITY\SYSTEM' \
  </dev/null >"$work/out" 2>&1) || status=$?
[ "$status" = 1 ] || fail "schedule as SYSTEM: exit status $status"
grep -q 'system account' "$work/out" || fail "schedule as SYSTEM: no reason given ($(cat "$work/out"))"
[ ! -e "$work/task.xml" ] || fail "schedule as SYSTEM: a task file was written"
status=0
(cd "$work" && wine cmd /c "$tree_windows\\quoxel-schedule.cmd" 'C:\BBS' </dev/null >"$work/out" 2>&1) || status=$?
[ "$status" = 2 ] || fail "schedule without an account: exit status $status"

# Registering, through a stand-in for schtasks.exe (wine's own takes no
# password prompt): the name, the account, a password prompt (/rp with no
# value) and the filled-in task; the temporary task file gone afterwards,
# and schtasks' failure passed on.
x86_64-w64-mingw32-gcc -municode -static -O2 -o "$work/schtasks-stub.exe" "$source_dir/tests/windows/schtasks_stub.c"
cp "$work/schtasks-stub.exe" "$c_drive/windows/system32/schtasks.exe"
for task in 'Quoxel Cedar Hollow' 'Quoxel fail'; do
  expected_status=0
  [ "$task" = 'Quoxel fail' ] && expected_status=1
  rm -f "$work/schtasks-args.txt" "$work/registered.xml"
  status=0
  (cd "$work" && WINEDLLOVERRIDES=schtasks.exe=n wine cmd /c "$tree_windows\\quoxel-schedule.cmd" \
    'C:\BBS\Cedar Hollow\' 'CEDAR\bbs' "$task" </dev/null >"$work/out" 2>&1) || status=$?
  [ "$status" = "$expected_status" ] || fail "register $task: exit status $status ($(cat "$work/out"))"
  mapfile -t words < <(tr -d '\r' <"$work/schtasks-args.txt" 2>/dev/null)
  [ "${words[*]:0:3}" = "/create /tn $task" ] && [ "${words[3]}" = /xml ] &&
    [ "${words[*]:5}" = '/ru CEDAR\bbs /rp' ] || fail "register $task: schtasks was given ${words[*]}"
  [ "$(element "$work/registered.xml" WorkingDirectory)" = 'C:\BBS\Cedar Hollow' ] ||
    fail "register $task: the task registered has working folder $(element "$work/registered.xml" WorkingDirectory)"
  leftovers=$(find "$c_drive/users" -name 'quoxel-task-*.xml' | wc -l)
  [ "$leftovers" = 0 ] || fail "register $task: the temporary task file was left behind"
done

# ---- A failed night in the event log ----------------------------------------
# A run that fails in a board folder, given an argument, as a task might be:
# the notice of the argument is a warning (event 2) and the reason an
# error (event 1), each with the board's folder, under the source Quoxel.
# Wine's ReportEventW writes nothing anywhere; its trace shows the call
# (type, category, id, one string) and the string, which debugstr_w writes
# with \r \n and \XXXX for what is not ASCII.
mkdir -p "$c_drive/BBS/Café Board"
status=0
(cd "$c_drive/BBS/Café Board" && WINEDEBUG=-all,fixme+advapi,err+eventlog,warn+eventlog \
  wine "$tree_windows\quoxel.exe" node1 </dev/null >/dev/null 2>"$work/events") || status=$?
[ "$status" = 1 ] || fail "a failed night: exit status $status"
tr -d '\r' <"$work/events" | sed -n -e 's/^[0-9a-f]*://p' >"$work/event-calls"
expected_events=$(cat <<'END'
fixme:advapi:RegisterEventSourceW ((null),L"Quoxel"): stub
warn:eventlog:ReportEventW L"arguments are ignored: 'node1'\r\nBoard folder: C:\\BBS\\Caf\00e9 Board"
err:eventlog:ReportEventW L"cannot open quoxel.cfg for reading: File not found\r\nBoard folder: C:\\BBS\\Caf\00e9 Board"
END
)
[ "$(grep -e RegisterEventSourceW -e 'eventlog:ReportEventW' "$work/event-calls" | sort -u)" = \
  "$(sort -u <<<"$expected_events")" ] || fail "a failed night: the events were $(cat "$work/event-calls")"
# ReportEventW (source, type, category, id, user, strings, data size, ...):
# a warning with id 2 first, then an error with id 1, one string each.
grep -o 'ReportEventW ([0-9A-F]*,0x[0-9a-f]*,0x[0-9a-f]*,0x[0-9a-f]*,[0-9A-F]*,0x[0-9a-f]*,0x[0-9a-f]*' \
  "$work/event-calls" | cut -d, -f2-4,6,7 >"$work/event-kinds"
[ "$(tr '\n' ' ' <"$work/event-kinds")" = "0x0002,0x0000,0x00000002,0x0001,0x00000000 0x0001,0x0000,0x00000001,0x0001,0x00000000 " ] ||
  fail "a failed night: the events' type, category, id and strings were $(tr '\n' ' ' <"$work/event-kinds")"
grep -q 'quoxel: cannot open quoxel.cfg for reading' "$work/events" || fail "a failed night: no reason on standard error"

# ---- README.txt's steps, as written -----------------------------------------
# Lines of README.txt run as a sysop types them, in a batch file started in
# the Windows folder $2: each must stand in README.txt just so. The batch
# ends with the last line's exit status; what it printed is in
# $work/steps-out.
readme_lines=$(tr -d '\r' <"$tree/README.txt")
readme_steps() {
  local label=$1 folder=$2 line
  shift 2
  printf '@echo off\r\n' >"$work/steps.cmd"
  for line in "$@"; do
    grep -qxF "           $line" <<<"$readme_lines" || fail "README.txt, $label: no step $line"
    printf '%s\r\n' "$line" >>"$work/steps.cmd"
  done
  printf 'exit /b %%errorlevel%%\r\n' >>"$work/steps.cmd"
  (cd "$(winepath -u "$folder" 2>/dev/null)" &&
    wine cmd /c "$(windows_path "$work/steps.cmd")" </dev/null >"$work/steps-out" 2>&1)
}
event_source_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Quoxel'
# Event Viewer's way to an event's text, for the test.
x86_64-w64-mingw32-gcc -municode -static -O2 -o "$work/event-message.exe" "$source_dir/tests/windows/event_message.c"
# What Event Viewer would show for event $1 with that text, or why it
# would show nothing.
shown_event() {
  { wine "$work/event-message.exe" Quoxel "$1" "cannot open quoxel.cfg for reading: File not found" </dev/null 2>&1 ||
    true; } | tr -d '\r'
}

# The zip unpacked to C:\ as README.txt says, its programs by their full
# name or through the PATH of one prompt, and the event source registered
# and removed by hand.
unpacked="C:\\$name"
cp -r "$tree" "$c_drive/"
mkdir -p "$c_drive/BBS/Cedar Hollow"
cp "$tree/examples/quoxel.cfg" "$tree/examples/quoxel.dat" "$c_drive/BBS/Cedar Hollow/"
readme_steps "a program by its full name" 'C:\BBS\Cedar Hollow' "\"$unpacked\\quoxel.exe\"" ||
  fail "README.txt: the unpacked quoxel.exe by its full name: $(cat "$work/steps-out")"
[ -s "$c_drive/BBS/Cedar Hollow/QUOTES.ASC" ] && [ -s "$c_drive/BBS/Cedar Hollow/QUOTES.ANS" ] ||
  fail "README.txt: the unpacked quoxel.exe wrote no screens"
readme_steps "the PATH of a prompt" 'C:\BBS\Cedar Hollow' "set PATH=$unpacked;%PATH%" "quoxel" ||
  fail "README.txt: quoxel through the prompt's PATH: $(cat "$work/steps-out")"
readme_steps "the PATH of a prompt" 'C:\BBS\Cedar Hollow' "set PATH=$unpacked;%PATH%" 'quoxel-check -C "C:\BBS\Cedar Hollow"' ||
  fail "README.txt: quoxel-check through the prompt's PATH: $(cat "$work/steps-out")"
registry_steps=$(grep -o 'reg add HKLM.*Quoxel /v .*' <<<"$readme_lines" | sed 's/^ *//' || true)
mapfile -t registry_steps <<<"$registry_steps"
[ "${#registry_steps[@]}" = 2 ] || fail "README.txt: the source is registered in ${#registry_steps[@]} lines, not 2"
readme_steps "the event source by hand" 'C:\' "${registry_steps[@]}" ||
  fail "README.txt: registering the event source: $(cat "$work/steps-out")"
[ "$(shown_event 1)" = "cannot open quoxel.cfg for reading: File not found" ] ||
  fail "README.txt: the event source registered by hand gives $(shown_event 1)"
readme_steps "the event source by hand" 'C:\' \
  'reg delete HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Quoxel /f' ||
  fail "README.txt: removing the event source: $(cat "$work/steps-out")"
! wine reg query "$event_source_key" </dev/null >/dev/null 2>&1 || fail "README.txt: the event source is still registered"
rm -rf "${c_drive:?}/$name" "$c_drive/BBS/Cedar Hollow"

# ---- The installer ----------------------------------------------------------
machine_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
user_key='HKCU\Environment'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quoxel'
# A key's Path value as reg shows it, or that it has none.
path_of() { wine reg query "$1" /v Path </dev/null 2>/dev/null | tr -d '\r' | grep -i '^ *Path ' || echo "(no Path)"; }
machine_before=$(path_of "$machine_key")
user_before=$(path_of "$user_key")

# The uninstall entry's name as reg shows it. reg once failed on a fresh
# machine although the uninstaller run next still found the key, so a
# failure is asked again before it counts; what reg said each time is
# printed.
uninstall_entry() {
  local try
  for try in 1 2 3; do
    wine reg query "$1" /v DisplayName </dev/null 2>&1 | tr -d '\r' | grep -F "Quoxel $version" && return 0
    echo "(reg query $try: $(wine reg query "$1" </dev/null 2>&1 | tr -d '\r' | tr '\n' ' '))"
    sleep 1
  done
  return 1
}

# Runs the uninstaller the way it runs itself: from a copy, waiting for it
# (_?= names the install folder and must come last, unquoted).
uninstall() {
  local folder_windows=$1 folder
  folder=$(winepath -u "$folder_windows" 2>/dev/null)
  cp "$folder/uninstall.exe" "$work/uninstall-copy.exe"
  (cd "$work" && wine cmd /c "uninstall-copy.exe /S _?=$folder_windows" </dev/null >/dev/null 2>&1)
}

installed='C:\Program Files\Quoxel'
installed_unix=$c_drive/Program\ Files/Quoxel
start_menu=$c_drive/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Quoxel

# The Start menu's folder and the event source, as setup leaves them for
# the install folder $1: each shortcut aims at its file, and Event Viewer
# finds each event's text in quoxel.exe there.
check_registered() {
  local label=$1 folder=$2 entry target id shown
  [ "$(find "$start_menu" -type f 2>/dev/null | sort | tr '\n' '|')" = \
    "$start_menu/Quoxel README.lnk|$start_menu/Quoxel manual.lnk|$start_menu/Uninstall Quoxel.lnk|" ] ||
    fail "$label: the Start menu holds $(find "$start_menu" 2>/dev/null | tr '\n' ' ')"
  for entry in 'Quoxel README|README.txt' 'Quoxel manual|MANUAL.txt' 'Uninstall Quoxel|uninstall.exe'; do
    target="$folder\\${entry#*|}"
    # The shortcut's target as a full path, as Windows' shell links keep it.
    strings "$start_menu/${entry%%|*}.lnk" 2>/dev/null | grep -qxF "$target" ||
      fail "$label: the Start menu's ${entry%%|*} does not start $target"
    [ -f "$(winepath -u "$target" 2>/dev/null)" ] || fail "$label: the Start menu's ${entry%%|*} aims at a missing $target"
  done
  wine reg query "$event_source_key" </dev/null 2>/dev/null | tr -d '\r' >"$work/out"
  grep -qxF "    EventMessageFile    REG_EXPAND_SZ    $folder\\quoxel.exe" "$work/out" &&
    grep -qxF '    TypesSupported    REG_DWORD    0x3' "$work/out" ||
    fail "$label: the event source is registered as $(tr '\n' ' ' <"$work/out")"
  for id in 1 2; do
    shown=$(shown_event "$id")
    [ "$shown" = "cannot open quoxel.cfg for reading: File not found" ] ||
      fail "$label: Event Viewer would show event $id as: $shown"
  done
}

# Neither is left by the uninstaller.
check_unregistered() {
  [ ! -e "$start_menu" ] || fail "$1: the Start menu keeps $(find "$start_menu" | tr '\n' ' ')"
  ! wine reg query "$event_source_key" </dev/null >/dev/null 2>&1 || fail "$1: the event source is still registered"
}
for scope in machine user; do
  # Twice, as an upgrade installs over the last one: the uninstaller must
  # still know that the folder on the PATH was setup's.
  for round in 1 2; do
    status=0
    wine "$setup" /S "/PATH=$scope" </dev/null >/dev/null 2>&1 || status=$?
    [ "$status" = 0 ] || fail "install $round for the $scope: exit status $status"
  done
  diff -r "$tree" "$installed_unix" | grep -v 'Only in .*: uninstall.exe' >"$work/out" &&
    fail "install for the $scope: not the zip's files: $(cat "$work/out")"
  for program in "${programs[@]}"; do
    shown=$(wine "$installed\\$program.exe" --version </dev/null 2>&1 | tr -d '\r')
    [ "$shown" = "$program $version" ] || fail "install for the $scope: $program.exe --version says $shown"
    # Through the PATH alone, from another folder.
    shown=$(cd "$work" && wine cmd /c "$program --version" </dev/null 2>&1 | tr -d '\r')
    [ "$shown" = "$program $version" ] || fail "install for the $scope: $program not found on the PATH ($shown)"
  done

  # The installed example board, run by the installed program.
  if [ -f "$installed_unix/quoxel.exe" ]; then
    rm -rf "$work/example" && cp -r "$installed_unix/examples" "$work/example"
    status=0
    (cd "$work/example" && wine "$installed\\quoxel.exe" </dev/null >/dev/null 2>&1) || status=$?
    [ "$status" = 0 ] && [ -s "$work/example/QUOTES.ASC" ] && [ -s "$work/example/QUOTES.ANS" ] ||
      fail "install for the $scope: the example board's run ended $status, screens: $(ls "$work/example")"
  fi
  case $scope in
    machine) grep -qF ";$installed" <<<"$(path_of "$machine_key")" || fail "install for the machine: not on its PATH"
      [ "$(path_of "$user_key")" = "$user_before" ] || fail "install for the machine: the user's PATH changed" ;;
    user) grep -qF "$installed" <<<"$(path_of "$user_key")" || fail "install for the user: not on the user's PATH"
      [ "$(path_of "$machine_key")" = "$machine_before" ] || fail "install for the user: the machine's PATH changed" ;;
  esac
  uninstall_entry "$uninstall_key" >"$work/out" ||
    fail "install for the $scope: no uninstall entry ($(tr -d '\r' <"$work/out" | tr '\n' ' '))"
  check_registered "install for the $scope" "$installed"
  # A board folder made, run, checked and scheduled as README.txt has it,
  # with the installed programs on the PATH.
  rm -rf "$c_drive/BBS/Cedar Hollow"
  readme_steps "a board folder" 'C:\' 'mkdir "C:\BBS\Cedar Hollow"' \
    'copy "C:\Program Files\Quoxel\examples\quoxel.*" "C:\BBS\Cedar Hollow"' 'cd /d "C:\BBS\Cedar Hollow"' 'quoxel' ||
    fail "README.txt, installed for the $scope: a board folder: $(cat "$work/steps-out")"
  [ -s "$c_drive/BBS/Cedar Hollow/QUOTES.ASC" ] && [ -s "$c_drive/BBS/Cedar Hollow/QUOTES.ANS" ] ||
    fail "README.txt, installed for the $scope: no screens in the board folder"
  readme_steps "the check" 'C:\' 'quoxel-check -C "C:\BBS\Cedar Hollow"' ||
    fail "README.txt, installed for the $scope: the check: $(cat "$work/steps-out")"
  rm -f "$c_drive/BBS/Cedar Hollow/QUOTES.ASC"
  # The board software's event starts this command line itself, as one
  # process: wine makes the same line of these words.
  grep -qxF '           cmd /c cd /d "C:\BBS\Cedar Hollow" && quoxel.exe' <<<"$readme_lines" ||
    fail "README.txt: no command line for the board software's event"
  (cd "$work" && wine cmd /c cd /d 'C:\BBS\Cedar Hollow' '&&' quoxel.exe </dev/null >"$work/steps-out" 2>&1) &&
    [ -s "$c_drive/BBS/Cedar Hollow/QUOTES.ASC" ] ||
    fail "README.txt, installed for the $scope: the board software's event: $(cat "$work/steps-out")"
  readme_steps "the task as a file" 'C:\' 'cd "C:\Program Files\Quoxel"' \
    'quoxel-schedule /xml cedar.xml "C:\BBS\Cedar Hollow" CEDAR\bbs' &&
    [ "$(element "$installed_unix/cedar.xml" WorkingDirectory)" = 'C:\BBS\Cedar Hollow' ] ||
    fail "README.txt, installed for the $scope: the task as a file: $(cat "$work/steps-out")"
  # The sysop's own file, which the uninstall would rightly leave.
  rm -f "$installed_unix/cedar.xml"

  uninstall "$installed" || fail "uninstall after the $scope: exit status $?"
  [ ! -e "$installed_unix" ] || fail "uninstall after the $scope: left $(find "$installed_unix" | tr '\n' ' ')"
  check_unregistered "uninstall after the $scope"
  ! wine reg query "$uninstall_key" </dev/null >/dev/null 2>&1 || fail "uninstall after the $scope: the uninstall entry is left"
  [ "$(path_of "$machine_key")" = "$machine_before" ] || fail "uninstall after the $scope: machine PATH $(path_of "$machine_key")"
  [ "$(path_of "$user_key")" = "$user_before" ] || fail "uninstall after the $scope: user PATH $(path_of "$user_key")"
done

# Upgrades: this release over itself, which recorded each example's hash,
# and over the previous release's setup, which kept no records. What setup
# ships for reading is replaced whatever became of it (the previous
# README.txt and manual pages, a README.txt the sysop wrote in); an example
# the sysop edited stays, with this release's beside it as NAME.new; the
# uninstall then leaves exactly the sysop's edits, which are all it names.
# Each file under a folder, as its relative name and its SHA-256.
files_and_hashes() {
  (cd "$1" && find . -type f | sort | while IFS= read -r file; do
    echo "${file#./} $(sha256sum <"$file" | cut -d' ' -f1)"
  done)
}
printf 'Cedar Hollow Exchange\r\nedited by the sysop\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n111\r\n' >"$work/edited.cfg"
upgrade_cases=(
  "this release over itself, an example edited|$setup|examples/quoxel.cfg"
  "this release over itself, README.txt edited|$setup|README.txt"
  "over the previous release|$previous_setup|"
  "over the previous release, an example edited|$previous_setup|examples/quoxel.cfg"
)
for entry in "${upgrade_cases[@]}"; do
  IFS='|' read -r label first edited <<<"$entry"
  status=0
  wine "$first" /S /PATH=none </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" = 0 ] || fail "$label: the first setup's exit status $status"
  if [ "$first" = "$previous_setup" ]; then
    # What the previous setup left is not this release's: the upgrade has
    # something to replace.
    cmp -s "$tree/README.txt" "$installed_unix/README.txt" && fail "$label: the previous setup installed this README.txt"
  fi
  [ -n "$edited" ] && cp "$work/edited.cfg" "$installed_unix/$edited"
  status=0
  wine "$setup" /S /PATH=none </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" = 0 ] || fail "$label: exit status $status"
  # The zip's files and the uninstaller, but for the sysop's example and
  # this release's beside it.
  files_and_hashes "$tree" >"$work/expected"
  echo "uninstall.exe" >>"$work/expected"
  if [[ $edited == examples/* ]]; then
    sed -i "s|^$edited .*|$edited $(sha256sum <"$work/edited.cfg" | cut -d' ' -f1)|" "$work/expected"
    echo "$edited.new $(sha256sum <"$tree/$edited" | cut -d' ' -f1)" >>"$work/expected"
  fi
  files_and_hashes "$installed_unix" | sed 's/^uninstall.exe .*/uninstall.exe/' >"$work/out"
  [ "$(sort "$work/out")" = "$(sort "$work/expected")" ] ||
    fail "$label: setup left $(diff <(sort "$work/expected") <(sort "$work/out") | grep '^[<>]' | tr '\n' ' ')"
  check_registered "$label" "$installed"
  uninstall "$installed" || fail "$label: the uninstall's exit status $?"
  if [[ $edited == examples/* ]]; then
    [ "$(find "$installed_unix" | sort | tr '\n' ' ')" = "$installed_unix $installed_unix/examples $installed_unix/$edited " ] ||
      fail "$label: the uninstall left or took $(find "$installed_unix" | tr '\n' ' ')"
    cmp -s "$work/edited.cfg" "$installed_unix/$edited" || fail "$label: the uninstall lost the edit"
  else
    [ ! -e "$installed_unix" ] || fail "$label: the uninstall left $(find "$installed_unix" | tr '\n' ' ')"
  fi
  ! wine reg query "$uninstall_key" </dev/null >/dev/null 2>&1 || fail "$label: the uninstall entry is left"
  check_unregistered "$label: the uninstall"
  rm -rf "$installed_unix"
done

# A folder of the sysop's choosing keeps what setup did not put there.
chosen='C:\Tools\Quoxel Board'
chosen_unix=$c_drive/Tools/Quoxel\ Board
mkdir -p "$chosen_unix"
echo "the sysop's own" >"$chosen_unix/notes.txt"
status=0
# /D= comes last and unquoted, as cmd passes it on.
cp "$setup" "$work/setup.exe"
(cd "$work" && wine cmd /c "setup.exe /S /PATH=none /D=$chosen" </dev/null >/dev/null 2>&1) || status=$?
[ "$status" = 0 ] && [ -f "$chosen_unix/quoxel-task.exe" ] || fail "install to a chosen folder: exit status $status"
[ "$(path_of "$machine_key")" = "$machine_before" ] || fail "install with /PATH=none: the machine's PATH changed"
uninstall "$chosen" || fail "uninstall from a chosen folder: exit status $?"
[ "$(find "$chosen_unix" | sort | tr '\n' ' ')" = "$chosen_unix $chosen_unix/notes.txt " ] ||
  fail "uninstall from a chosen folder: left or took $(find "$chosen_unix" | tr '\n' ' ')"

# A PATH choice it does not know installs nothing.
status=0
wine "$setup" /S /PATH=everyone </dev/null >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "install with /PATH=everyone: exit status $status"
[ ! -e "$installed_unix" ] || fail "install with /PATH=everyone: installed anyway"

exit $failed
