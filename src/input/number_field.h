// SPDX-License-Identifier: MIT
// The number rule of the configuration's count field: a signed decimal with
// optional fraction and exponent, rounded half to even to a 16-bit integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quoxel {

// The whole number that field denotes, or nothing when it lies outside
// -32768..32767 after rounding. Leading spaces, tabs and LFs are skipped; the
// scan stops at the first byte that does not fit [+-]digits[.digits][(E|D)[+-]digits]
// (letters in either case), and a field without digits gives 0. Exact: no
// binary floating point is involved, so 32767.5000000000001 rounds up.
std::optional<std::int16_t> field_to_integer(std::string_view field);

}  // namespace quoxel
