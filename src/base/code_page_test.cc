// SPDX-License-Identifier: MIT
#include "base/code_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/failure.h"

namespace quoxel {
namespace {

// Every board code page draws the screens' box; the pages a board of
// Western and Central Europe, of Russia and of Greece would pick are there.
TEST(BoardCodePages, EachKeepsTheBox) {
  std::vector<int> numbers;
  for (const CodePage& page : board_code_pages()) {
    SCOPED_TRACE(page.number);
    numbers.push_back(page.number);
    const std::array<char32_t, 256> glyphs = code_page_glyphs(page);
    EXPECT_EQ(glyphs[0xC9], U'\u2554');
    EXPECT_EQ(glyphs[0xCD], U'\u2550');
    EXPECT_EQ(glyphs[0xBB], U'\u2557');
    EXPECT_EQ(glyphs[0xBA], U'\u2551');
    EXPECT_EQ(glyphs[0xC8], U'\u255A');
    EXPECT_EQ(glyphs[0xBC], U'\u255D');
  }
  for (int wanted : {437, 850, 852, 866, 737, 857, 862, 865, 860, 863}) {
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), wanted), numbers.end()) << wanted;
  }
}

// Bytes from the code pages' published charts (IBM's tables), and the
// control bytes as the PC's video font shows them in every page.
TEST(CodePageGlyphs, AsTheChartsShowThem) {
  const struct {
    int page;
    unsigned char byte;
    char32_t glyph;
  } cases[] = {
      {437, 0x82, U'\u00E9'}, {437, 0xE1, U'\u00DF'}, {437, 0x01, U'\u263A'}, {437, 0x7F, U'\u2302'},
      {850, 0xE1, U'\u00DF'}, {850, 0x9B, U'\u00F8'}, {852, 0x9F, U'\u010D'}, {852, 0xFD, U'\u0159'},
      {866, 0x80, U'\u0410'}, {866, 0xE0, U'\u0440'}, {866, 0x01, U'\u263A'}, {737, 0x80, U'\u0391'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " byte " + std::to_string(c.byte));
    EXPECT_EQ(code_page_glyphs(board_code_page(c.page))[c.byte], c.glyph);
    if (c.byte >= 0x20 && c.byte != 0x7F) {
      EXPECT_EQ(code_page_byte(board_code_page(c.page), c.glyph), c.byte);
    }
  }
  EXPECT_EQ(code_page_byte(board_code_page(437), U'\u043A'), -1) << "no Cyrillic in 437";
  EXPECT_EQ(code_page_byte(board_code_page(437), U'\u263A'), -1) << "a control byte's glyph is no text";
}

// A system table may give a byte a control character where the charts have
// none (Windows' table of 869 gives 0x80 U+0080): a screen shows U+FFFD for
// it, never the raw C1 control a terminal could take for the start of a
// sequence. Bytes below 0x20 and 0x7F stay the video font's glyphs whatever
// the table says; the characters from U+00A0 on stay as they are.
TEST(GlyphsOfCharacters, ControlCharactersAndGapsShowAsTheReplacementCharacter) {
  const struct {
    const char* name;
    unsigned char byte;
    char32_t character;  // what the system's table gives the byte
    char32_t glyph;
  } cases[] = {
      {"C1 control, first", 0x80, U'\u0080', U'\uFFFD'},
      {"C1 control, CSI", 0x9B, U'\u009B', U'\uFFFD'},
      {"C1 control, last", 0x9F, U'\u009F', U'\uFFFD'},
      {"DEL at a byte of its own", 0x85, U'\u007F', U'\uFFFD'},
      {"C0 control above 0x1F", 0x88, U'\u001B', U'\uFFFD'},
      {"no character", 0x81, 0, U'\uFFFD'},
      {"no-break space, first after the C1 controls", 0xA0, U'\u00A0', U'\u00A0'},
      {"Greek capital alpha with tonos", 0x86, U'\u0386', U'\u0386'},
      {"box drawing", 0xC9, U'\u2554', U'\u2554'},
      {"ASCII", 0x41, U'A', U'A'},
      {"ESC byte shows the video font's arrow", 0x1B, U'\u001B', U'\u2190'},
      {"DEL byte shows the video font's house", 0x7F, U'\u007F', U'\u2302'},
  };
  std::array<char32_t, 256> characters{};
  for (const auto& c : cases) characters[c.byte] = c.character;
  const std::array<char32_t, 256> glyphs = glyphs_of_characters(characters);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<unsigned>(glyphs[c.byte]), static_cast<unsigned>(c.glyph));
  }
}

TEST(BoardCodePage, RefusesWhatIsNoBoardsCodePage) {
  for (int number : {864, 874, 1252, 4242}) {
    SCOPED_TRACE(number);
    EXPECT_THROW(board_code_page(number), Failure);
  }
  EXPECT_EQ(code_page_number("866"), 866);
  for (const char* word : {"", "x", "-1", "0", "8 6", "123456"}) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(code_page_number(word));
  }
}

}  // namespace
}  // namespace quoxel
