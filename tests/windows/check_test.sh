#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# quoxel-check.exe under wine against the Linux build of the same source,
# board by board: the same findings, the same summary, the same exit status
# (the Windows lines end in CR LF), the board's folder given with -C by a
# name with é and &, as Windows passes it, in UTF-16.
#   tests/windows/check_test.sh WINDOWS_EXE LINUX_PROGRAM WORK   (WINEPREFIX set, its session started)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
windows=$(realpath "$1")
linux=$(realpath "$2")
work=$3
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# A board: its folder's name, its quoxel.cfg (printf format, so that line
# ends show), and its quoxel.dat: the example's, or one given here.
board() {
  local folder=$work/$1
  mkdir -p "$folder"
  printf "$2" >"$folder/quoxel.cfg"
  if [ "$3" = example ]; then cp "$source_dir/examples/quoxel.dat" "$folder/"; else printf "$3" >"$folder/quoxel.dat"; fi
}
board 'Café & Co' 'Cedar Hollow Exchange\r\nspare\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n111\r\n' example
board 'LF only' 'Cedar Hollow Exchange\nspare\nQUOTES.ASC\nQUOTES.ANS\n111\n' example
board 'No screen folder' 'Cedar\r\nspare\r\nnowhere/QUOTES.ASC\r\nQUOTES.ANS\r\n111\r\n' example
board 'Faulty quotes' 'Cedar\r\nspare\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n5\r\n' \
  '1:\r\nSlow water\r\nstill fills the well.\r\n1:\r\nagain\r\nand again\r\n07:\r\nnear\r\nmiss\r\n3:\r\ncut short\r\n'
board 'Count of none' 'Cedar\r\nspare\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n0\r\n' example

for name in 'Café & Co' 'LF only' 'No screen folder' 'Faulty quotes' 'Count of none' 'Missing board'; do
  linux_status=0
  (cd "$work" && "$linux" -C "$name" >"$work/linux.out" 2>"$work/linux.err") || linux_status=$?
  windows_status=0
  (cd "$work" && wine "$windows" -C "$name" </dev/null >"$work/windows.out" 2>"$work/windows.err") || windows_status=$?
  [ "$windows_status" = "$linux_status" ] || fail "$name: exit status $windows_status on Windows, $linux_status on Linux"
  tr -d '\r' <"$work/windows.out" | cmp -s - "$work/linux.out" ||
    fail "$name: the findings differ: $(tr -d '\r' <"$work/windows.out" | diff - "$work/linux.out" | tr '\n' ' ')"
  if [ "$name" = 'Missing board' ]; then
    # The system's words differ; what failed does not.
    grep -q "^quoxel-check: cannot enter 'Missing board': " "$work/windows.err" ||
      fail "$name: $(cat "$work/windows.err")"
  else
    tr -d '\r' <"$work/windows.err" | cmp -s - "$work/linux.err" ||
      fail "$name: standard error differs: $(cat "$work/windows.err") / $(cat "$work/linux.err")"
  fi
done
[ "$(wine "$windows" --version </dev/null | tr -d '\r')" = "$("$linux" --version)" ] || fail "--version differs"
exit $failed
