// SPDX-License-Identifier: MIT
// Text as the screens want it: code page 437 bytes, no control byte, tabs as
// spaces. Conversion from UTF-8 goes through iconv's IBM437 with its
// transliteration for what code page 437 lacks (curly quotes, dashes,
// ellipses); a character with no form at all is reported, never written as
// "?".
#pragma once

#include <string>
#include <string_view>

namespace quoxel {

struct Cp437Text {
  std::string bytes;         // the text in code page 437, cleaned
  char32_t unmappable = 0;   // the first character with no code page 437 form, if any
  bool invalid = false;      // the input was not UTF-8
};

// One line of UTF-8 in code page 437. Throws Failure when iconv has no
// IBM437 conversion at all.
Cp437Text utf8_to_cp437(std::string_view line);

// A line already in code page 437, cleaned: a tab becomes a space, other
// control bytes (below 0x20, and 0x7F) are dropped, runs of spaces stay.
std::string clean_cp437(std::string_view line);

}  // namespace quoxel
