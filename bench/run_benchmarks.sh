#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the whole program against the usual tools on the same files and
# reports the speed and memory goals, met or not, as a Markdown table.
#   bench/run_benchmarks.sh [work folder]   (needs about 1.3 GB free there)
# Benchmarks are not tests: nothing here fails on a slow figure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
work=${1:-/tmp/quoxel-bench}

need=(hyperfine fortune-mod time python3 libbenchmark-dev)
missing=()
for package in "${need[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)" = "install ok installed" ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]} (sudo apt-get install ${missing[*]})" >&2
    exit 1
  fi
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
scripts/install-deps

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUOXEL_TESTS=OFF -DQUOXEL_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)" >/dev/null
quoxel=$root/build/bench/quoxel

mkdir -p "$work"
cd "$work"
generate() { [ -s "$2" ] || "$root/bench/generate_quotes.py" "$1" "$3" "$2"; }
generate crlf big.dat 1G
generate board board.dat 32767
generate fortune sayings 32767
[ -s sayings.dat ] || strfile -s sayings
for size in 1M 10M 100M; do generate crlf "mem-$size.dat" "$size"; done

# A board folder per quote file; the count 32767 draws from the whole range.
board() {
  mkdir -p "$1"
  printf 'Bench board\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n32767\r\n' > "$1/quoxel.cfg"
  ln -sf "../$2" "$1/quoxel.dat"
}
board run-big big.dat
board run-board board.dat
for size in 1M 10M 100M; do board "run-mem-$size" "mem-$size.dat"; done
mkdir -p run-mem-1G && cp run-big/quoxel.cfg run-mem-1G/ && ln -sf ../big.dat run-mem-1G/quoxel.dat

cat big.dat board.dat sayings >/dev/null  # into the page cache
# Each comparison runs in the board's folder, where quoxel finds its files.
(cd run-big && hyperfine -N --warmup 2 --runs 10 --export-json ../big.json \
  "wc -l $work/big.dat" "cat $work/big.dat" "$quoxel" >/dev/null 2>>../hyperfine.log)
(cd run-board && hyperfine -N --warmup 20 --runs 200 --export-json ../board.json \
  "cat $work/board.dat" "/usr/games/fortune $work/sayings" "$quoxel" >/dev/null 2>>../hyperfine.log)

: > memory.txt
for size in 1M 10M 100M 1G; do
  (cd "run-mem-$size" && /usr/bin/time -f "$size %M" "$quoxel" >/dev/null 2>>"$work/memory.txt") || true
done

python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
def means(name):
    return [r["mean"] for r in json.load(open(f"{work}/{name}.json"))["results"]]
def user_system(name):
    return [(r["user"], r["system"]) for r in json.load(open(f"{work}/{name}.json"))["results"]]
wc, cat_big, q_big = means("big")
cat_board, fortune, q_board = means("board")
memory = {}
for line in open(f"{work}/memory.txt"):
    parts = line.split()
    if len(parts) == 2 and parts[1].isdigit():
        memory[parts[0]] = int(parts[1])
def ms(s): return f"{s * 1000:.1f} ms"
rows = [
    ("whole run, 1 GB quote file", f"`cat` {ms(cat_big)}", f"{ms(q_big)}", f"{q_big / cat_big:.2f}x", "at most 1.25x", q_big <= 1.25 * cat_big),
    ("the same file", f"`wc -l` {ms(wc)}", f"{ms(q_big)}", f"{q_big / wc:.2f}x", "at most 0.8x", q_big <= 0.8 * wc),
    ("whole run, 32,767-quote board", f"`cat` {ms(cat_board)}", f"{ms(q_board)}", f"{q_board / cat_board:.2f}x", "at most 1.5x", q_board <= 1.5 * cat_board),
    ("the same board", f"`fortune` {ms(fortune)}", f"{ms(q_board)}", f"{q_board / fortune:.2f}x", "at most 0.5x", q_board <= 0.5 * fortune),
    ("peak memory, 1 MB to 1 GB", "-", ", ".join(f"{k}: {v / 1024:.1f} MB" for k, v in memory.items()), "-",
     "flat, under 4 MB", bool(memory) and max(memory.values()) < 4096 and max(memory.values()) - min(memory.values()) < 512),
]
print("| work | compared with | quoxel | ratio | goal | met |")
print("|---|---|---|---|---|---|")
for work_, other, ours, ratio, goal, met in rows:
    print(f"| {work_} | {other} | {ours} | {ratio} | {goal} | {'yes' if met else 'no'} |")
big_user, big_system = user_system("big")[2]
print(f"\n(1 GB run: {ms(big_user)} in the program, {ms(big_system)} in the kernel.)")
PY
echo
echo "Reader throughput (Google Benchmark):"
"$root/build/bench/quoxel_reader_benchmark" 2>/dev/null | grep -E '^BM_'
