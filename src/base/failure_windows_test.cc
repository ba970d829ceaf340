// SPDX-License-Identifier: MIT
#include "base/failure.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

// On Windows a name is shown as the sysop typed it: backslashes are
// separators, letters are letters (UTF-8 bytes as UTF-8, the board's code
// page 437 bytes as code page 437), and only control characters and a
// quote inside the quotes are written otherwise. The message is UTF-8.
TEST(MessageQuote, ShowsWindowsNamesAsTyped) {
  const struct {
    const char* name;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain", "QUOTES.ASC", "QUOTES.ASC"},
      {"folders", "C:\\BBS\\QUOTES.ASC", "C:\\BBS\\QUOTES.ASC"},
      {"a share", "\\\\server\\share\\board\\QUOTES.ASC", "\\\\server\\share\\board\\QUOTES.ASC"},
      {"a share with a space", "\\\\server\\bbs files\\QUOTES.ASC", "'\\\\server\\bbs files\\QUOTES.ASC'"},
      {"empty", "", "''"},
      {"a space and \u00e9 in code page 437", "C:\\msg\\Caf\x82 Board\\missing\\QUOTES.ASC",
       "'C:\\msg\\Caf\xC3\xA9 Board\\missing\\QUOTES.ASC'"},
      {"\u00e9 in UTF-8", "C:\\BBS\\Caf\xC3\xA9 Board\\QUOTES.ASC", "'C:\\BBS\\Caf\xC3\xA9 Board\\QUOTES.ASC'"},
      {"Cyrillic", "C:\\BBS\\\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0\\QUOTES.ASC",
       "'C:\\BBS\\\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0\\QUOTES.ASC'"},
      {"box drawing in code page 437", "\xC9\xCD\xBB", "'\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97'"},
      {"a quote", "C:\\BBS\\it's", "'C:\\BBS\\it''s'"},
      {"a double quote", "say \"hi\"", "'say \"hi\"'"},
      {"escape and bell", "\x1b]0;title\x07", "'<U+001B>]0;title<U+0007>'"},
      {"line ends", "line\nbreak\r", "'line<U+000A>break<U+000D>'"},
      {"NUL and DEL", std::string("nul\0del\x7f", 8), "'nul<U+0000>del<U+007F>'"},
      {"a C1 control in UTF-8", "next\xC2\x85line", "'next<U+0085>line'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_quote(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace quoxel
