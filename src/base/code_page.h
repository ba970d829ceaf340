// SPDX-License-Identifier: MIT
// The DOS code pages a board may be in. Every one of them keeps the
// double-line box at the bytes the screens draw it with (0xC9, 0xCD, 0xBB,
// 0xBA, 0xC8, 0xBC), so that the screens draw right whatever the board's
// language; one whose bytes there are other characters is no board's code
// page. What each byte is comes from iconv, so that the importer, the
// viewer and the checker agree with each other and with the system.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quoxel {

struct CodePage {
  int number = 437;
  std::string iconv_name;  // the name iconv knows it by ("IBM850", "CP737")
  std::string used_for;    // the languages it was made for, for messages
  bool hinted = true;      // a hint may name it: Linux and Windows both have it
};

// The board code pages iconv has, in the order a hint names them.
const std::vector<CodePage>& board_code_pages();

// A code page's number as an option gives it, or nothing when the word is
// no number.
std::optional<int> code_page_number(const std::string& word);

// The board code page of that number. Throws Failure, naming why, when
// there is none: iconv does not know it, or it has other characters at the
// box's bytes.
const CodePage& board_code_page(int number);

// What a screen shows for each byte in that code page: 0x00-0x1F and 0x7F
// are the PC's glyphs for those bytes (the same in every code page, as the
// video font has them), the rest the code page's characters. A byte the
// code page leaves unassigned, or gives a control character, shows as U+FFFD.
std::array<char32_t, 256> code_page_glyphs(const CodePage& page);

// The same rule over the character the system gives each byte (0 where it
// has none), as code_page_glyphs applies it to the system's table.
std::array<char32_t, 256> glyphs_of_characters(const std::array<char32_t, 256>& characters);

// The code page's byte for a character, or -1 where it has none. For the
// importer; the first call for a page opens its conversion.
int code_page_byte(const CodePage& page, char32_t character);

}  // namespace quoxel
