// SPDX-License-Identifier: MIT
// quoxel.dat: quote entries of a key line ("250:", spaces around it allowed)
// and the two quote lines after it. Every other line means nothing, and the
// whole file is scanned every time: a later entry with the same key wins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/random_draw.h"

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

// The decimal text of number (no leading zeros, "-" when negative), then ":".
std::string make_quote_key(float number);

// The two quote lines of the last entry whose key line matches key, from the
// quote file at path. Throws Failure when the file cannot be read, or when a
// matching key line is not followed by two lines.
QuotePick scan_quote_file(const std::string& path, float number, std::string_view key);

// Draws one value from generator, builds the key and scans the quote file.
QuotePick pick_quote(std::int16_t quote_count, RandomGenerator& generator,
                     const std::string& path = quote_file_name);

}  // namespace quoxel
