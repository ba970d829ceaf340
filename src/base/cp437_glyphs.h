// SPDX-License-Identifier: MIT
// Code page 437 bytes as the Unicode glyphs that a PC text screen shows.
#pragma once

#include <string>

namespace quoxel {

// The glyph of byte; every one is a single column wide.
char32_t cp437_glyph(unsigned char byte);

// Appends code_point to out in UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace quoxel
