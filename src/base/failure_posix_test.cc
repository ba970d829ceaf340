// SPDX-License-Identifier: MIT
#include "base/failure.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

// Names and fields from a file reach the operator's terminal only through
// this: no control byte may pass, and plain names stay as they are. On
// Linux a byte outside printable ASCII is written \xHH, whatever the name.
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
      {"/srv/bbs/Caf\xC3\xA9 Board/QUOTES.ASC", "'/srv/bbs/Caf\\xC3\\xA9 Board/QUOTES.ASC'"},
      {"/srv/\xD0\x94\xD0\xB0/QUOTES.ASC", "'/srv/\\xD0\\x94\\xD0\\xB0/QUOTES.ASC'"},
      {"\\\\server\\share\\QUOTES.ASC", "'\\\\\\\\server\\\\share\\\\QUOTES.ASC'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(message_quote(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace quoxel
