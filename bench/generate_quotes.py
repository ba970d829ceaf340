#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes quote files for the benchmarks.

  generate_quotes.py crlf SIZE OUT    short lines, CR LF, until SIZE bytes (e.g. 1G)
  generate_quotes.py lf SIZE OUT      the same with LF-only line ends
  generate_quotes.py long SIZE OUT    lines of 1,000 to 30,000 bytes, CR LF
  generate_quotes.py board COUNT OUT  COUNT numbered quotes (32767: about 3.4 MB)
  generate_quotes.py fortune COUNT OUT  the same quotes as a fortune file (% lines)
"""
import random
import sys

WORDS = ("water well root storm stone moss hand work time tide bird worm dog day cloud light road "
         "home heart word deed fire smoke pot kettle fence field seed rain sun moon wind door key").split()


def saying(pick, low, high):
    words = []
    while sum(len(w) + 1 for w in words) < pick.randint(low, high):
        words.append(pick.choice(WORDS))
    return " ".join(words).capitalize()


def size_of(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(text[:-1]) * units[text[-1]] if text[-1] in units else int(text)


def entries(pick, count, low, high, end):
    block = bytearray()
    for n in range(1, count + 1):
        block += f"{n}:{end}{saying(pick, low, high)}{end}  {saying(pick, low, high)}{end}".encode()
    return bytes(block)


def write_to_size(out, block, size):
    with open(out, "wb") as f:
        written = 0
        while written + len(block) <= size:
            f.write(block)
            written += len(block)


def main():
    kind, amount, out = sys.argv[1], sys.argv[2], sys.argv[3]
    pick = random.Random(1995)
    if kind in ("crlf", "lf"):
        write_to_size(out, entries(pick, 40000, 10, 40, "\r\n" if kind == "crlf" else "\n"), size_of(amount))
    elif kind == "long":
        write_to_size(out, entries(pick, 200, 1000, 30000, "\r\n"), size_of(amount))
    elif kind == "board":
        with open(out, "wb") as f:
            f.write(entries(pick, int(amount), 30, 60, "\r\n"))
    elif kind == "fortune":
        with open(out, "w") as f:
            for _ in range(int(amount)):
                f.write(f"{saying(pick, 30, 60)}\n  {saying(pick, 30, 60)}\n%\n")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
