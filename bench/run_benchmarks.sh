#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the whole program against the usual tools on the same files and
# reports the speed and memory goals, met or not, as a Markdown table.
#   bench/run_benchmarks.sh [work folder]   (needs about 1.3 GB free there)
# Every comparison runs the two programs in pairs (bench/paired_runs.c), so
# that a busy machine slows both alike; as root it adds the 1 GB file with
# the page cache emptied before every run. QUOXEL_BENCH_JOBS caps the build.
# Benchmarks are not tests: nothing here fails on a slow figure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
work=${1:-/tmp/quoxel-bench}

need=(fortune-mod time python3 libbenchmark-dev gcc)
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
cmake --build build/bench -j "${QUOXEL_BENCH_JOBS:-$(nproc)}" >/dev/null
quoxel=$root/build/bench/quoxel
# The floor under a run, and the paired timer.
cc -O2 -o build/bench/floor_run bench/floor_run.c
cc -O2 -o build/bench/paired_runs bench/paired_runs.c
floor=$root/build/bench/floor_run
paired=$root/build/bench/paired_runs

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

# Each line of results.txt: a name, then the medians of A and of B in
# seconds, the median of the ratios B/A pair by pair, and B's peak memory.
: > results.txt
pair() {  # name folder runs warmup prepare -- A -- B
  local name=$1 folder=$2
  shift 2
  echo "$name $(cd "$folder" && "$paired" "$@")" >> results.txt
}
(cd run-board && "$quoxel" >/dev/null)  # the screens, for their sizes
mono_size=$(stat -c %s run-board/QUOTES.ASC)
ansi_size=$(stat -c %s run-board/QUOTES.ANS)

cat big.dat board.dat sayings >/dev/null  # into the page cache
pair big-cat run-big 21 2 "" -- cat "$work/big.dat" -- "$quoxel"
pair big-wc run-big 11 1 "" -- wc -l "$work/big.dat" -- "$quoxel"
pair board-floor run-board 201 20 "" -- "$floor" "$work/board.dat" QUOTES.ASC "$mono_size" QUOTES.ANS "$ansi_size" -- "$quoxel"
pair board-cat run-board 201 20 "" -- cat "$work/board.dat" -- "$quoxel"
pair board-fortune run-board 201 20 "" -- /usr/games/fortune "$work/sayings" -- "$quoxel"
# The page cache emptied before every run of either (root only).
if [ "$(id -u)" -eq 0 ]; then
  pair big-cold run-big 7 0 "sync; echo 3 > /proc/sys/vm/drop_caches" -- cat "$work/big.dat" -- "$quoxel"
  cat big.dat >/dev/null
fi

: > memory.txt
for size in 1M 10M 100M 1G; do
  (cd "run-mem-$size" && /usr/bin/time -f "$size %M" "$quoxel" >/dev/null 2>>"$work/memory.txt") || true
done

machine="$(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) CPUs, Linux $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work" "$machine" <<'PY'
import sys
work, machine = sys.argv[1], sys.argv[2]
results = {}
for line in open(f"{work}/results.txt"):
    name, a, b, ratio, peak = line.split()
    results[name] = (float(a), float(b), float(ratio), int(peak))
memory = {}
for line in open(f"{work}/memory.txt"):
    parts = line.split()
    if len(parts) == 2 and parts[1].isdigit():
        memory[parts[0]] = int(parts[1])
def ms(s): return f"{s * 1000:.1f} ms"
rows = []
def row(work_, name, other, goal_text, goal):
    if name not in results:
        rows.append((work_, other, "-", "-", goal_text, "not run (needs root)"))
        return
    a, b, ratio, _ = results[name]
    met = "-" if goal is None else ("yes" if ratio <= goal else "no")
    rows.append((work_, f"{other} {ms(a)}", ms(b), f"{ratio:.2f}x", goal_text, met))
row("whole run, 1 GB quote file", "big-cat", "`cat`", "at most 1.15x", 1.15)
row("the same file", "big-wc", "`wc -l`", "at most 0.8x", 0.8)
row("the same file, page cache emptied before each", "big-cold", "`cat`, the same", "at most 1.05x", 1.05)
row("whole run, 32,767-quote board (3.2 MB)", "board-floor", "the floor program", "at most 1.2x", 1.2)
row("the same board", "board-cat", "`cat`", "-", None)
row("the same board", "board-fortune", "`fortune`", "at most 0.5x", 0.5)
# Flat: no growth with the file's size within each way of reading it, read()
# below one window and a page (2 MiB and 4 KiB) and the mapped windows from
# there on, which add at most one window once; under 4 MB everywhere.
def spread(sizes):
    values = [memory[k] for k in sizes if k in memory]
    return max(values) - min(values) if values else 0
flat = bool(memory) and max(memory.values()) < 4096 and spread(["10M", "100M", "1G"]) < 512
rows.append(("peak memory, 1 MB to 1 GB", "-", ", ".join(f"{k}: {v / 1024:.1f} MB" for k, v in memory.items()), "-",
             "flat, under 4 MB", "yes" if flat else "no"))
print(f"Machine: {machine}\n")
print("| work | compared with | quoxel | ratio | goal | met |")
print("|---|---|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(r) + " |")
print("\nTimes are medians; each ratio is the median of the ratios of runs made in pairs, one right after the other.")
PY
echo
echo "Reader throughput (Google Benchmark):"
"$root/build/bench/quoxel_reader_benchmark" 2>/dev/null | grep -E '^BM_'
