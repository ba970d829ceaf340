// SPDX-License-Identifier: MIT
// quoxel.dat: quote entries of a key line ("250:", spaces around it allowed)
// and the two quote lines after it. Every other line means nothing, and the
// whole file is scanned every time: a later entry with the same key wins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/random_draw.h"
#include "input/text_file.h"

namespace quoxel {

inline constexpr const char* quote_file_name = "quoxel.dat";

struct QuotePick {
  float number = 0;   // a whole number in -32767..32767, exact in single precision
  std::string key;    // decimal text of number, then ":"
  std::string line1;  // trailing spaces removed; empty when no key line matched
  std::string line2;
};

// floor(u * quote_count) + 1, with the product formed exactly in double.
// u is in [0, 1).
float draw_quote_number(float u, std::int16_t quote_count);

// The quote numbers draw_quote_number gives for a count: every whole
// number from first to last, and 1 besides when rare_one (a negative count
// draws 1 only for u = 0, once in 2^24 draws).
struct DrawnNumbers {
  long first = 1;
  long last = 1;
  bool rare_one = false;
};

// For a count of 1 or more, 1 to count; for 0, 1 alone; for a negative
// count, count + 1 to 0, and 1 rarely.
DrawnNumbers drawn_numbers(std::int16_t quote_count);

// Whether a run with this count can draw number (1 with a negative count
// included, however rarely).
bool is_drawn(const DrawnNumbers& drawn, long number);

// The decimal text of number (no leading zeros, "-" when negative), then ":".
std::string make_quote_key(float number);

// The two quote lines of the last entry whose key line matches key, from the
// quote file at path. Throws Failure when the file cannot be read, or when a
// matching key line is not followed by two lines.
QuotePick scan_quote_file(const std::string& path, float number, std::string_view key);
// The same from file, just opened for reading; it is closed before the return.
QuotePick scan_quote_file(TextFile file, float number, std::string_view key);

// Draws one value from generator, builds the key and scans the quote file.
QuotePick pick_quote(std::int16_t quote_count, RandomGenerator& generator,
                     const std::string& path = quote_file_name);
// The same from file, just opened for reading.
QuotePick pick_quote(std::int16_t quote_count, RandomGenerator& generator, TextFile file);

}  // namespace quoxel
