// SPDX-License-Identifier: MIT
#include "import/quote_file_import.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quoxel {
namespace {

TEST(AppendEntries, KeepsTheOldBytesAndNumbersOn) {
  const std::vector<NewEntry> two = {{5, "a", "b"}, {6, "c", ""}};
  const struct {
    const char* name;
    std::string existing;
    std::string written;
  } cases[] = {
      {"a new file", "", "5:\r\na\r\nb\r\n\r\n6:\r\nc\r\n\r\n"},
      {"after old entries", "4:\r\nx\r\ny\r\n", "4:\r\nx\r\ny\r\n\r\n5:\r\na\r\nb\r\n\r\n6:\r\nc\r\n\r\n"},
      {"a last line without its end", "4:\r\nx\r\ny", "4:\r\nx\r\ny\r\n\r\n5:\r\na\r\nb\r\n\r\n6:\r\nc\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(testing::same_bytes(c.written, append_entries(c.existing, two)));
  }
  EXPECT_NE(why_not_appendable("1:\r\na\r\nb\r\n\x1A"), "");
  EXPECT_NE(why_not_appendable("1:\na\nb\n"), "");
  EXPECT_EQ(why_not_appendable("1:\r\na\r\nb\r\n"), "");
}

TEST(WithQuoteCount, ChangesLineFiveOnly) {
  const struct {
    const char* name;
    std::string config;
    std::string written;
  } cases[] = {
      {"five lines", "Board\r\n\r\nA.ASC\r\nA.ANS\r\n365\r\n", "Board\r\n\r\nA.ASC\r\nA.ANS\r\n412\r\n"},
      {"line 5 without an end", "Board\r\n\r\nA\r\nB\r\n 12 ", "Board\r\n\r\nA\r\nB\r\n412\r\n"},
      {"four lines", "Board\r\n\r\nA\r\nB\r\n", "Board\r\n\r\nA\r\nB\r\n412\r\n"},
      {"odd bytes in lines 1 to 4 and lines after 5", "B\xC9\n\r\r\nA \r\nB\r\n1\r\nextra\r\n",
       "B\xC9\n\r\r\nA \r\nB\r\n412\r\nextra\r\n"},
      {"three lines", "Board\r\n\r\nA\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(testing::same_bytes(c.written, with_quote_count(c.config, 412)));
  }
}

TEST(ReadsAsKeyLine, NumbersWithAColonOnly) {
  for (const char* key : {"12:", "  -7: ", "0:"}) EXPECT_TRUE(reads_as_key_line(key)) << key;
  for (const char* text : {"12: more", ":", "-:", "a:", "12", "1 2:"}) EXPECT_FALSE(reads_as_key_line(text)) << text;
}

}  // namespace
}  // namespace quoxel
