// SPDX-License-Identifier: MIT
#include "input/number_field.h"

#include <string>

namespace quoxel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Past this many digits of magnitude the value is out of range whatever follows.
constexpr long exponent_clamp = 100000;

}  // namespace

std::optional<std::int16_t> field_to_integer(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t' || field[i] == '\n')) ++i;

  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';

  // Significant digits without leading zeros, and how many of them stand
  // before the decimal point (may be negative or exceed their count).
  std::string digits;
  long point = 0;
  bool any_digit = false;
  for (; i < field.size() && is_digit(field[i]); ++i) {
    any_digit = true;
    if (digits.empty() && field[i] == '0') continue;
    digits += field[i];
    ++point;
  }
  if (i < field.size() && field[i] == '.') {
    for (++i; i < field.size() && is_digit(field[i]); ++i) {
      any_digit = true;
      if (digits.empty() && field[i] == '0') {
        --point;
        continue;
      }
      digits += field[i];
    }
  }
  if (!any_digit) return 0;

  if (i < field.size() && (field[i] == 'E' || field[i] == 'e' || field[i] == 'D' || field[i] == 'd')) {
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (j < field.size() && (field[j] == '+' || field[j] == '-')) exponent_negative = field[j++] == '-';
    long exponent = 0;
    for (; j < field.size() && is_digit(field[j]); ++j) {
      if (exponent < exponent_clamp) exponent = exponent * 10 + (field[j] - '0');
    }
    point += exponent_negative ? -exponent : exponent;
  }

  if (digits.empty()) return 0;
  if (point > 5) return std::nullopt;  // at least 100000

  // Whole part, then round half to even on the digits after it.
  long whole = 0;
  for (long k = 0; k < point; ++k) {
    whole = whole * 10 + (k < static_cast<long>(digits.size()) ? digits[k] - '0' : 0);
  }
  const long first_fraction = point < 0 ? -1 : point;  // -1: fraction below 0.1
  if (first_fraction >= 0 && first_fraction < static_cast<long>(digits.size())) {
    const char next = digits[first_fraction];
    const bool beyond_half = digits.find_first_not_of('0', first_fraction + 1) != std::string::npos;
    if (next > '5' || (next == '5' && (beyond_half || whole % 2 == 1))) ++whole;
  }

  const long value = negative ? -whole : whole;
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

}  // namespace quoxel
