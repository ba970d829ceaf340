#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The board code pages read the same on Linux (iconv) and on Windows
# (MultiByteToWideChar, under wine): every page both systems have shows the
# same character for every byte, so the importer, the viewer and the
# checker agree across the two. A page only one system has is listed.
#   tests/windows/code_page_test.sh WORK     (WINEPREFIX set, its session started)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
mkdir -p "$work"
shared=(tests/code_page_table.cc src/base/code_page.cc src/base/cp437_glyphs.cc src/base/failure.cc)
cd "$source_dir"
mkdir -p "$work/generated"
sed 's/@PROJECT_VERSION@/0/' src/version.h.in >"$work/generated/version.h"
g++ -std=c++20 -O1 -Isrc -I"$work/generated" "${shared[@]}" src/base/code_page_posix.cc src/base/failure_posix.cc \
  -o "$work/code_page_table"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
  -Isrc -I"$work/generated" "${shared[@]}" src/base/code_page_windows.cc src/base/failure_windows.cc \
  -o "$work/code_page_table.exe"
"$work/code_page_table" >"$work/linux.txt"
wine "$work/code_page_table.exe" </dev/null | tr -d '\r' >"$work/windows.txt"
python3 - "$work/linux.txt" "$work/windows.txt" <<'PY'
import sys
linux = {line.split()[0]: line.split()[1:] for line in open(sys.argv[1])}
windows = {line.split()[0]: line.split()[1:] for line in open(sys.argv[2])}
if "437" not in windows or "437" not in linux:
    sys.exit("code page 437 is missing: Linux " + " ".join(linux) + "; Windows " + " ".join(windows))
failed = False
for number in linux:
    if number not in windows:
        continue
    differ = [f"0x{byte:02X}: U+{linux[number][byte]} on Linux, U+{windows[number][byte]} on Windows"
              for byte in range(256) if linux[number][byte] != windows[number][byte]]
    if differ:
        failed = True
        print(f"FAILED: code page {number}: " + "; ".join(differ[:8]))
only = lambda a, b: " ".join(n for n in a if n not in b) or "none"
print(f"code pages on Linux only: {only(linux, windows)}; on Windows only: {only(windows, linux)}")
sys.exit(1 if failed else 0)
PY
