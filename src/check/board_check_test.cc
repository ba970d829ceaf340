// SPDX-License-Identifier: MIT
#include "check/board_check.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

// Checks that parse_key_line accepts a number only in the one spelling that a key is built with,
// up to 32767 either side of 0, and that a pass over lines counts two quote lines after each key.
TEST(ParseKeyLine, OnlyTheKeysThatADrawCanBuild) {
  struct Case {
    const char* text;
    bool is_key;
    long number;
  } const cases[] = {
      {"1:", true, 1},          {"250:", true, 250},   {"-2:", true, -2},     {"0:", true, 0},
      {"32767:", true, 32767},  {"-32767:", true, -32767}, {"07:", false, 0}, {"+7:", false, 0},
      {"-0:", false, 0},        {"32768:", false, 0},  {"7", false, 0},       {":", false, 0},
      {"7 :", false, 0},        {"7::", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    long number = 0;
    EXPECT_EQ(parse_key_line(c.text, number), c.is_key);
    if (c.is_key) {
      EXPECT_EQ(number, c.number);
    }
  }
}

TEST(QuoteFileCheck, QuoteLinesAreNotTakenForKeys) {
  QuoteFileCheck check = start_quote_check(2);
  long line = 0;
  for (const char* text : {"1:", "2:", "07:", "2:", "x", "y"}) check_quote_line(check, ++line, text);
  finish_quote_check(check);
  // "2:" and "07:" on lines 2 and 3 are the quote lines of entry 1.
  ASSERT_EQ(check.findings.size(), 0u) << format_finding(check.findings.front());
  EXPECT_EQ(check.entries.at(2), 4);
}

}  // namespace
}  // namespace quoxel
