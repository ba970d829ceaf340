// SPDX-License-Identifier: MIT
#include "input/quote_pick.h"

#include <utility>

#include "input/text.h"
#include "input/text_file.h"

namespace quoxel {

// For u in [0, 1), a positive count n gives 1 to n: u = 0.5 with 5 makes 2.5, floor 2, result 3.
float draw_quote_number(float u, std::int16_t quote_count) {
  const double product = static_cast<double>(u) * static_cast<double>(quote_count);
  // The product's floor, without the maths library: its whole part toward
  // zero, one less for a negative product with a fraction.
  double floor = static_cast<double>(static_cast<std::int64_t>(product));
  // The cast cuts toward zero, so -2.5 has become -2 and must drop to -3; a whole negative product
  // is left alone.
  if (floor > product) floor -= 1.0;
  return static_cast<float>(floor + 1.0);
}

// Mirrors draw_quote_number for u in [0, 1): a count of -5 gives -4 to 0, and 1 only when u is
// exactly 0, hence rare_one.
DrawnNumbers drawn_numbers(std::int16_t quote_count) {
  if (quote_count >= 1) return {1, quote_count, false};
  if (quote_count == 0) return {1, 1, false};
  return {quote_count + 1L, 0, true};
}

bool is_drawn(const DrawnNumbers& drawn, long number) {
  return (number >= drawn.first && number <= drawn.last) || (drawn.rare_one && number == 1);
}

std::string make_quote_key(float number) {
  return std::to_string(static_cast<long>(number)) + ":";
}

QuotePick scan_quote_file(const std::string& path, float number, std::string_view key) {
  return scan_quote_file(open_for_reading(path), number, key);
}

QuotePick scan_quote_file(TextFile file, float number, std::string_view key) {
  QuotePick pick{number, std::string(key), {}, {}};
  // Reads on to the end even after a match, so the last entry with a repeated key wins; with no
  // match both lines stay empty.
  while (skip_to_trimmed_line(file, key)) {
    pick.line1 = right_trim(read_line(file));
    pick.line2 = right_trim(read_line(file));
  }
  close_file(file);
  return pick;
}

QuotePick pick_quote(std::int16_t quote_count, RandomGenerator& generator, const std::string& path) {
  return pick_quote(quote_count, generator, open_for_reading(path));
}

QuotePick pick_quote(std::int16_t quote_count, RandomGenerator& generator, TextFile file) {
  // One draw yields both the number and its key, so the two always agree.
  const float number = draw_quote_number(draw_unit(generator), quote_count);
  return scan_quote_file(std::move(file), number, make_quote_key(number));
}

}  // namespace quoxel
