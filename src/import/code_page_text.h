// SPDX-License-Identifier: MIT
// Text as a board's screens want it: bytes of the board's code page, no
// control byte, tabs as spaces. The conversion is honest: a character
// converts only when the code page has it, or when it is typographic
// punctuation of the fold table (curly quotes, dashes, the ellipsis, the
// many spaces), which is applied the same on every platform. A letter the
// code page lacks is never romanized unless transliteration is asked for;
// the line then says which character was missing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"

namespace quoxel {

// How the lines of one import are converted.
struct TextConversion {
  CodePage page;
  std::string from;         // the source's encoding as iconv names it; empty: UTF-8
  bool translit = false;    // letters the page lacks by the system's transliteration (Linux only)
  void* decoder = nullptr;  // the system's, from the source's encoding to UTF-8 (text_encoding.h)
  void* transliterator = nullptr;

  TextConversion() = default;
  TextConversion(const TextConversion&) = delete;
  TextConversion& operator=(const TextConversion&) = delete;
  ~TextConversion();
};

// Prepares a conversion into page from the encoding from (empty: UTF-8).
// Throws Failure when the system does not know that encoding, when it does
// not read each ASCII byte as itself (EBCDIC, UTF-16), or (on Windows) when
// transliteration is asked for.
void start_conversion(TextConversion& conversion, const CodePage& page, const std::string& from, bool translit);

struct ConvertedLine {
  std::string bytes;            // in the board's code page, cleaned
  std::string utf8;             // the line as printed, in UTF-8 (below)
  char32_t missing = 0;         // the first character the page has no form of
  bool invalid = false;         // the line is not valid in the source's encoding
  bool transliterated = false;  // a letter went in by transliteration
};

// The line as a printer or terminal would show it, then in the page: an
// escape sequence or control string (ECMA-48: ESC [ ... final byte, OSC to
// ST or BEL, ESC and one byte) is dropped whole; a backspace steps back, and
// what is struck over a column leaves its letter (_ BS X and X BS _ are X),
// or the accented letter that a letter and its mark draw (c BS , is c with
// cedilla) when the page has it; a tab is a space; other control characters
// are dropped.
ConvertedLine convert_line(TextConversion& conversion, std::string_view line);

// A line already in the board's code page, cleaned: a tab becomes a space,
// other control bytes (below 0x20, and 0x7F) are dropped, runs of spaces stay.
std::string clean_code_page_text(std::string_view line);

// The first board code page a hint may name (CodePage::hinted), other than
// the one given, that has every character of the lines (UTF-8) once
// folded, or nullptr.
const CodePage* code_page_with_all(const std::vector<std::string>& utf8_lines, int other_than);

// The character in UTF-8, and its code point: "U+043A 'к'" (a character
// that could upset a terminal is left out of the quotes).
std::string character_name(char32_t character);

}  // namespace quoxel
