// SPDX-License-Identifier: MIT
#include "import/cp437_text.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quoxel {
namespace {

// Covers the three outcomes of a line: converted bytes, a character reported as unmappable, and
// input refused as invalid.
TEST(Utf8ToCp437, ConvertsTransliteratesOrReports) {
  // The question mark row guards the check for iconv's "?" substitute: a real one must come
  // through and not be reported.
  const struct {
    const char* name;
    std::string utf8;
    std::string cp437;
    char32_t unmappable;
  } cases[] = {
      {"e acute", "caf\xC3\xA9", "caf\x82", 0},
      {"curly quotes", "\xE2\x80\x9Chi\xE2\x80\x9D", "\"hi\"", 0},
      {"apostrophe", "it\xE2\x80\x99s", "it's", 0},
      {"em dash", "yes\xE2\x80\x94no", "yes-no", 0},
      {"ellipsis", "wait\xE2\x80\xA6", "wait...", 0},
      {"box drawing and greek", "\xE2\x95\x94\xCE\xA9", "\xC9\xEA", 0},
      {"a tab and control bytes", "a\tb\x01" "c\x7F", "a bc", 0},
      {"runs of spaces", "a   b", "a   b", 0},
      {"smiling face", "hi \xE2\x98\xBA", "", 0x263A},
      {"a real question mark", "why?", "why?", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Cp437Text text = utf8_to_cp437(c.utf8);
    EXPECT_EQ(text.unmappable, c.unmappable);
    // The smiling face row has no expected bytes; what counts there is the reported code point.
    if (c.unmappable == 0) {
      EXPECT_TRUE(testing::same_bytes(c.cp437, text.bytes));
    }
    EXPECT_FALSE(text.invalid);
  }
  // Neither input survives decode: the first lacks a continuation byte, the second gives U+D800.
  EXPECT_TRUE(utf8_to_cp437("\xC9\xCD").invalid) << "code page 437 bytes are not UTF-8";
  EXPECT_TRUE(utf8_to_cp437("\xED\xA0\x80").invalid) << "a surrogate";
}

}  // namespace
}  // namespace quoxel
