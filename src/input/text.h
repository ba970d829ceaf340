// SPDX-License-Identifier: MIT
// Texts are byte strings in code page 437, never converted to another
// encoding. These are the three operations the screen lines are built with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quoxel {

// The longest text a line read can hold, in bytes.
inline constexpr std::size_t max_text_length = 32767;

// The text without its leading spaces (byte 32 only; tab, NUL and 255 stay).
std::string left_trim(std::string_view text);

// The text without its trailing spaces (byte 32 only).
std::string right_trim(std::string_view text);

// Exactly width bytes: the first min(size, width) bytes of text, then spaces.
std::string fit_field(std::string_view text, std::size_t width);

}  // namespace quoxel
