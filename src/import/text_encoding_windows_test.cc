// SPDX-License-Identifier: MIT
#include "import/text_encoding.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "test_support.h"

namespace quoxel {
namespace {

// The names the README lists for --from, in any case, as Windows numbers
// them; each checked by a letter whose byte differs between them.
TEST(WindowsEncodings, NamesFromTheTableDecodeAsIconvWould) {
  const struct {
    const char* name;
    std::string from;
    std::string line;
    std::string utf8;
  } cases[] = {
      {"CP437", "CP437", "\x82", "\xC3\xA9"},
      {"lower case", "cp850", "\xE1", "\xC3\x9F"},
      {"CP866", "CP866", "\xAA", "\xD0\xBA"},
      {"ISO-8859-1", "ISO-8859-1", "\xE9", "\xC3\xA9"},
      {"ISO-8859-2", "ISO-8859-2", "\xE8", "\xC4\x8D"},
      {"ISO-8859-15 euro", "ISO-8859-15", "\xA4", "\xE2\x82\xAC"},
      // 0xA4 is a box corner in KOI8-R, Ukrainian ie in KOI8-U.
      {"KOI8-R", "KOI8-R", "\xCB\xA4", "\xD0\xBA\xE2\x95\x93"},
      {"windows-1251", "windows-1251", "\xEA", "\xD0\xBA"},
      {"windows-1252 euro", "WINDOWS-1252", "\x80", "\xE2\x82\xAC"},
      {"UTF-8", "UTF-8", "\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextConversion conversion;
    start_conversion(conversion, board_code_page(437), c.from, false);
    const ConvertedLine line = convert_line(conversion, c.line);
    EXPECT_FALSE(line.invalid);
    EXPECT_TRUE(testing::same_bytes(c.utf8, line.utf8));
  }
}

TEST(WindowsEncodings, UnknownNamesAndTransliterationAreRefused) {
  for (const char* from : {"ISO-8859-99", "UTF-16", "CP4370", "CP43", "latin1"}) {
    SCOPED_TRACE(from);
    TextConversion conversion;
    EXPECT_THROW(start_conversion(conversion, board_code_page(437), from, false), Failure);
  }
  TextConversion translit;
  try {
    start_conversion(translit, board_code_page(437), "", true);
    ADD_FAILURE() << "transliteration was accepted";
  } catch (const Failure& failure) {
    EXPECT_NE(failure.reason.find("best fit"), std::string::npos) << failure.reason;
  }
}

// The page's bytes only where the page holds exactly that character: what
// Windows' best fit would give (an ellipsis as ".", a smiling face as a
// control byte, a Greek beta as the German sharp s) never counts.
TEST(WindowsEncodings, PageByteNeverTakesABestFit) {
  const struct {
    const char* name;
    int page;
    char32_t character;
    int byte;
  } cases[] = {
      {"e acute", 437, 0x00E9, 0x82},
      {"double box corner", 437, 0x2554, 0xC9},
      {"ka in 866", 866, 0x043A, 0xAA},
      {"ellipsis", 437, 0x2026, -1},
      {"smiling face", 437, 0x263A, -1},
      {"c caron in 437", 437, 0x010D, -1},
      {"euro in 437", 437, 0x20AC, -1},
      {"oe ligature in 437", 437, 0x0153, -1},
      {"full-width A", 437, 0xFF21, -1},
      {"beyond the BMP", 437, 0x1F600, -1},
      // 0xD5, 0xE7 and 0xF2 hold no character in code page 857; wine's
      // table maps them to and from U+F8BB to U+F8BD all the same.
      {"private use at a byte 857 leaves unassigned", 857, 0xF8BB, -1},
      {"s cedilla in 857", 857, 0x015F, 0x9F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_byte(board_code_page(c.page), c.character), c.byte);
  }
}

}  // namespace
}  // namespace quoxel
