#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# quoxel-view.exe under wine. Not on a console: the same plain text as the
# Linux quoxel-view of the same screen, in each code page asked for, and the
# same exit status when the file is missing. On a console (wine's, on a
# pseudo-terminal): the cells read back through the console API hold the
# same glyphs, row by row, in the PC colours the ANSI screen's layout
# gives each part, and the console's colours are given back; every ANSI
# colour, as foreground and background, plain and bright, lands on its PC
# attribute.
#   tests/windows/view_test.sh WINDOWS_EXE LINUX_VIEW LINUX_QUOXEL WORK   (WINEPREFIX set, its session started)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
windows=$(realpath "$1")
linux=$(realpath "$2")
quoxel=$(realpath "$3")
work=$4
rm -rf "$work"
mkdir -p "$work/board"
work=$(realpath "$work")
failed=0
fail() { echo "FAILED: $*"; failed=1; }

cp "$source_dir/examples/quoxel.cfg" "$source_dir/examples/quoxel.dat" "$work/board/"
(cd "$work/board" && "$quoxel" >/dev/null 2>&1)
# A name with é, which reaches the program in UTF-16.
cp "$work/board/QUOTES.ANS" "$work/Écran.ans"
cp "$work/board/QUOTES.ASC" "$work/Écran.asc"

for file in Écran.ans Écran.asc; do
  for page in 437 850; do
    (cd "$work" && "$linux" --codepage "$page" "$file" >"$work/linux.txt")
    (cd "$work" && wine "$windows" --codepage "$page" "$file" </dev/null >"$work/windows.txt") ||
      fail "$file, code page $page: exit status $?"
    tr -d '\r' <"$work/windows.txt" | cmp -s - "$work/linux.txt" ||
      fail "$file, code page $page: the text differs: $(tr -d '\r' <"$work/windows.txt" | diff - "$work/linux.txt" | head -5 | tr '\n' ' ')"
  done
done
status=0
(cd "$work" && wine "$windows" missing.ans </dev/null >/dev/null 2>"$work/err") || status=$?
[ "$status" = 2 ] && grep -q "^quoxel-view: cannot open missing.ans: " "$work/err" ||
  fail "a missing file: exit status $status, $(cat "$work/err")"

# The board's preview where a run would end in the error trap writing a
# screen: the screens shown, then the run's reason, and exit status 1; a
# screen the run can write ends with 0.
mkdir -p "$work/trap/folder"
cp "$source_dir/examples/quoxel.dat" "$work/trap/"
for screens in 'missing\QUOTES.ASC|QUOTES.ANS|1|missing\QUOTES.ASC' 'QUOTES.ASC|folder|1|folder' \
  'folder\QUOTES.ASC|QUOTES.ANS|0|'; do
  IFS='|' read -r mono ansi expected named <<<"$screens"
  printf 'Board\r\nspare\r\n%s\r\n%s\r\n111\r\n' "$mono" "$ansi" >"$work/trap/quoxel.cfg"
  status=0
  (cd "$work/trap" && wine "$windows" --board --quote 3 </dev/null >"$work/out" 2>"$work/err") || status=$?
  [ "$status" = "$expected" ] && grep -q 'Still waters' "$work/out" ||
    fail "--board with $mono and $ansi: exit status $status, $(cat "$work/err")"
  if [ -n "$named" ]; then
    grep -qF "quoxel-view: a run ends in the error trap here: cannot open $named for writing: " "$work/err" ||
      fail "--board with $mono and $ansi: $(cat "$work/err")"
  fi
  [ -z "$(ls "$work/trap/folder")" ] || fail "--board with $mono and $ansi wrote $(ls "$work/trap/folder")"
done

# On a console: the probe starts the program on the console of a
# pseudo-terminal of 80 x 25 and reads the cells back once it has ended.
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -municode -o "$work/console_probe.exe" \
  "$source_dir/tests/console_probe_windows.cc"
(cd "$work" && timeout 60 script -qec "stty cols 80 rows 25; wine console_probe.exe report.txt -- '$windows' Écran.ans" \
  /dev/null </dev/null >/dev/null 2>&1) || fail "on a console: the probe ended $?"
report=$work/report.txt
[ "$(sed -n 's/^exit //p' "$report")" = 0 ] || fail "on a console: exit $(sed -n 's/^exit //p' "$report")"
read -r _ before after < <(grep '^attributes ' "$report")
[ "$before" = "$after" ] || fail "on a console: the colours were $before before and $after after"
(cd "$work" && "$linux" Écran.ans >"$work/linux.txt")
for row in $(seq 1 21); do
  shown=$(sed -n "s/^text $row //p" "$report" | sed 's/ *$//')
  expected=$(sed -n "${row}p" "$work/linux.txt" | sed 's/ *$//')
  [ "$shown" = "$expected" ] || fail "on a console, row $row: '$shown', not '$expected'"
done
# The colour of the cell at row and column: two hex digits, PC order
# (background, then foreground with its bright bit).
cell_colour() { sed -n "s/^colors $1 //p" "$report" | cut -c$(($2 * 2 - 1))-$(($2 * 2)); }
colour_cases=(
  "4 2 0B the board name, bright cyan (SGR 1;36)"
  "7 22 0C the title, bright red (SGR 1;31)"
  "7 41 09 the date, bright blue (SGR 1;34)"
  "9 1 0E the box, yellow (SGR 1;33)"
  "11 1 0E the box's left side"
  "11 4 0F the quote, bright white (SGR 1;37)"
  "11 77 0E the box's right side"
  "17 2 07 the footer, white (SGR 0;37)"
  "21 2 0F the pause code, bright white"
)
for entry in "${colour_cases[@]}"; do
  read -r row column expected what <<<"$entry"
  [ "$(cell_colour "$row" "$column")" = "$expected" ] ||
    fail "on a console, $what: row $row column $column has $(cell_colour "$row" "$column"), not $expected"
done

# Every colour: SGR 30-37 on 47-40, then the same bright (SGR 1). ANSI
# orders them black, red, green, yellow, blue, magenta, cyan, white; the PC
# attribute's bits are blue 1, green 2, red 4 (yellow is the PC's brown, 6),
# the background in the high digit and brightness as 8.
{
  for bright in 0 1; do
    printf '\033[0'
    [ "$bright" = 1 ] && printf ';1'
    printf 'm'
    for f in 0 1 2 3 4 5 6 7; do printf '\033[3%d;4%dm%d' "$f" $((7 - f)) "$f"; done
    printf '\033[0m\r\n'
  done
} >"$work/colours.ans"
(cd "$work" && timeout 60 script -qec "stty cols 80 rows 25; wine console_probe.exe colours.txt -- '$windows' colours.ans" \
  /dev/null </dev/null >/dev/null 2>&1) || fail "every colour: the probe ended $?"
report=$work/colours.txt
expected_colours=("70 34 52 16 61 25 43 07" "78 3C 5A 1E 69 2D 4B 0F")
for row in 1 2; do
  shown=$(sed -n "s/^text $row //p" "$report" | cut -c1-8)
  [ "$shown" = 01234567 ] || fail "every colour, row $row: the text is '$shown'"
  colours=$(sed -n "s/^colors $row //p" "$report" | cut -c1-16 | sed 's/../& /g; s/ $//')
  [ "$colours" = "${expected_colours[row - 1]}" ] ||
    fail "every colour, row $row: $colours, not ${expected_colours[row - 1]}"
done
exit $failed
