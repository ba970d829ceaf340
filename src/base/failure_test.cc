// SPDX-License-Identifier: MIT
#include "base/failure.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

// Names and fields from a file reach the operator's terminal only through
// this: no control byte may pass, and plain names stay as they are.
TEST(MessageQuote, EscapesAllButPlainPrintableAscii) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"QUOTES.ASC", "QUOTES.ASC"},
      {"screens/QUOTES.ANS", "screens/QUOTES.ANS"},
      {"", "''"},
      {"two words", "'two words'"},
      {"it's", "'it\\'s'"},
      {"back\\slash", "'back\\\\slash'"},
      {"\x1b]0;title\x07", "'\\x1B]0;title\\x07'"},
      {"line\nbreak\r", "'line\\x0Abreak\\x0D'"},
      {std::string("nul\0del\x7f", 8), "'nul\\x00del\\x7F'"},
      {"\xC9\xCD\xBB", "'\\xC9\\xCD\\xBB'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(message_quote(c.bytes), c.shown);
  }
}

TEST(Notices, AreTakenOnceInOrder) {
  add_notice("first");
  add_notice("second");
  EXPECT_EQ(take_notices(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(take_notices().empty());
}

}  // namespace
}  // namespace quoxel
