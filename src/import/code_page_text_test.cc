// SPDX-License-Identifier: MIT
#include "import/code_page_text.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "test_support.h"

namespace quoxel {
namespace {

// Expected bytes are the code pages' published charts (IBM's code page
// tables): é 0x82 in 437, ß 0xE1 in 850, к 0xAA in 866, č 0x9F in 852.
TEST(ConvertLine, FoldsPunctuationAndConvertsOnlyWhatThePageHas) {
  // An empty from means UTF-8, and missing 0 means that each character of the row has a form.
  // Literals such as "\x01" "c" are split because a hex escape swallows every hex digit after it:
  // "\x01c" would be the single byte 0x1C.
  const struct {
    const char* name;
    int page;
    std::string from;
    std::string line;
    std::string bytes;
    char32_t missing;
  } cases[] = {
      {"e acute", 437, "", "caf\xC3\xA9", "caf\x82", 0},
      {"curly quotes", 437, "", "\xE2\x80\x9Chi\xE2\x80\x9D", "\"hi\"", 0},
      {"apostrophe", 437, "", "it\xE2\x80\x99s", "it's", 0},
      {"em dash", 437, "", "yes\xE2\x80\x94no", "yes-no", 0},
      {"ellipsis", 437, "", "wait\xE2\x80\xA6", "wait...", 0},
      {"no-break and thin spaces", 437, "", "a\xC2\xA0" "b\xE2\x80\x89" "c", "a b c", 0},
      {"minus sign and bullet", 437, "", "\xE2\x80\xA2 \xE2\x88\x92" "1", "* -1", 0},
      {"box drawing and greek", 437, "", "\xE2\x95\x94\xCE\xA9", "\xC9\xEA", 0},
      {"a tab and control bytes", 437, "", "a\tb\x01" "c\x7F", "a bc", 0},
      {"smiling face has no text form", 437, "", "hi \xE2\x98\xBA", "hi ", 0x263A},
      {"a Cyrillic letter is not romanized", 437, "", "\xD0\xBA", "", 0x043A},
      {"German in 850", 850, "", "Stra\xC3\x9F" "e \xC3\xBC" "ber", "Stra\xE1" "e \x81" "ber", 0},
      {"Russian in 866", 866, "", "\xD0\xBA\xD0\xB0", "\xAA\xA0", 0},
      {"Czech in 852", 852, "", "\xC4\x8D\xC5\x99", "\x9F\xFD", 0},
      {"Czech in 437", 437, "", "\xC4\x8D", "", 0x010D},
      {"Latin-1 source", 437, "ISO-8859-1", "caf\xE9", "caf\x82", 0},
      {"KOI8-R source into 866", 866, "KOI8-R", "\xCB", "\xAA", 0},
      {"code page 437 source", 437, "CP437", "\xC9\xCD\x82", "\xC9\xCD\x82", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Page and encoding differ from row to row, so each row prepares its own conversion, which its
    // destructor ends with the row.
    TextConversion conversion;
    start_conversion(conversion, board_code_page(c.page), c.from, false);
    const ConvertedLine line = convert_line(conversion, c.line);
    EXPECT_FALSE(line.invalid);
    EXPECT_EQ(line.missing, c.missing);
    // When a character is missing, the row pins down which one is reported and leaves the partial
    // bytes unchecked.
    if (c.missing == 0) {
      EXPECT_TRUE(testing::same_bytes(c.bytes, line.bytes));
    }
    // Transliteration is off in this table, so a letter without a form has to show up in missing
    // and never as a look-alike.
    EXPECT_FALSE(line.transliterated);
  }
}

TEST(ConvertLine, InvalidInputAndUnknownEncoding) {
  // Overlong forms (RFC 3629, section 3): a lead byte of 0xC0 or 0xC1 never
  // starts a valid sequence, nor does a longer form of a shorter one.
  const struct {
    const char* name;
    std::string line;
  } invalid[] = {
      {"code page 437 bytes are not UTF-8", "\xC9\xCD"},
      {"a surrogate", "\xED\xA0\x80"},
      {"overlong slash from 0xC0", "a\xC0\xAF" "b"},
      {"overlong DEL from 0xC1", "a\xC1\xBF" "b"},
      {"overlong slash in three bytes", "a\xE0\x80\xAF" "b"},
      {"overlong slash in four bytes", "a\xF0\x80\x80\xAF" "b"},
  };
  TextConversion utf8;
  start_conversion(utf8, board_code_page(437), "", false);
  for (const auto& c : invalid) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(convert_line(utf8, c.line).invalid);
  }
  EXPECT_FALSE(convert_line(utf8, "a\xC2\xA0" "b").invalid) << "0xC2 starts the first two-byte form";

  TextConversion unknown;
  EXPECT_THROW(start_conversion(unknown, board_code_page(437), "NO-SUCH-ENCODING", false), Failure);
}

// Linux only: Windows has no honest transliteration and refuses it.
TEST(ConvertLine, TransliterationRomanizesALetterThePageLacks) {
  // The Latin letters' transliteration lives in the C.UTF-8 locale.
  if (!testing::machine_locales_readable()) GTEST_SKIP() << "this machine's locale files are of the other byte order";
  // GTEST_SKIP returns from the test, so on a machine that skips, this conversion is not started.
  TextConversion translit;
  start_conversion(translit, board_code_page(437), "", true);
  const ConvertedLine line = convert_line(translit, "\xC4\x8D" "a");  // ča
  // A letter that transliteration rescued does not count as missing; the transliterated flag is
  // what tells the caller of the change.
  EXPECT_EQ(line.missing, 0u);
  EXPECT_TRUE(line.transliterated);
  EXPECT_EQ(line.bytes, "ca");
}

TEST(CodePageWithAll, NamesAPageThatHasEveryCharacter) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    int other_than;
    int page;  // 0: none
  } cases[] = {
      {"Russian", {"\xD0\x9A\xD0\xB0\xD1\x89\xD0\xB5\xD0\xB5\xD0\xB2"}, 437, 866},
      {"Czech", {"\xC5\x99\xC3\xAD\xC4\x8D"}, 437, 852},
      {"German, with a curly quote folded", {"\xE2\x80\x9E\xC3\x9C" "ber\xE2\x80\x9C"}, 866, 437},
      {"Russian and Greek together", {"\xD0\xBA \xCE\xBB"}, 437, 0},
      // U+0456: 1125 has it too, but Windows has no 1125; the answer is
      // the same on both.
      {"Ukrainian", {"\xD1\x96\xD0\xBA"}, 866, 855},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CodePage* page = code_page_with_all(c.lines, c.other_than);
    EXPECT_EQ(page ? page->number : 0, c.page);
  }
}

// The number is given for each character, the quoted form just for the printable one: the override
// would reorder the text after it, and U+0085 is a control character.
TEST(CharacterName, QuotesOnlyWhatATerminalShowsSafely) {
  EXPECT_EQ(character_name(0x043A), "U+043A '\xD0\xBA'");
  EXPECT_EQ(character_name(0x202E), "U+202E") << "a right-to-left override";
  EXPECT_EQ(character_name(0x0085), "U+0085");
}

}  // namespace
}  // namespace quoxel
