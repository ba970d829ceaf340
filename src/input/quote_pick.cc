// SPDX-License-Identifier: MIT
#include "input/quote_pick.h"

#include "input/text.h"
#include "input/text_file.h"

namespace quoxel {

float draw_quote_number(float u, std::int16_t quote_count) {
  const double product = static_cast<double>(u) * static_cast<double>(quote_count);
  // The product's floor, without the maths library: its whole part toward
  // zero, one less for a negative product with a fraction.
  double floor = static_cast<double>(static_cast<std::int64_t>(product));
  if (floor > product) floor -= 1.0;
  return static_cast<float>(floor + 1.0);
}

std::string make_quote_key(float number) {
  return std::to_string(static_cast<long>(number)) + ":";
}

QuotePick scan_quote_file(const std::string& path, float number, std::string_view key) {
  QuotePick pick{number, std::string(key), {}, {}};
  TextFile file = open_for_reading(path);
  while (skip_to_trimmed_line(file, key)) {
    pick.line1 = right_trim(read_line(file));
    pick.line2 = right_trim(read_line(file));
  }
  close_file(file);
  return pick;
}

QuotePick pick_quote(std::int16_t quote_count, RandomGenerator& generator, const std::string& path) {
  const float number = draw_quote_number(draw_unit(generator), quote_count);
  return scan_quote_file(path, number, make_quote_key(number));
}

}  // namespace quoxel
