// SPDX-License-Identifier: MIT
#include "import/quote_file_import.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quoxel {
namespace {

// Pins the exact bytes that adding entries and rewriting the count produce, so that a changed line
// end or a lost byte shows. Appending is tested by two routes, append_entries on a whole text and
// scan_quote_bytes with entry_bytes on one read in pieces, and both have to agree. Files that
// cannot take entries at their end must give a reason instead.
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
  // The Ctrl-Z is refused even as the very last byte, after an entry that is otherwise complete.
  EXPECT_NE(why_not_appendable("1:\r\na\r\nb\r\n\x1A"), "");
  EXPECT_NE(why_not_appendable("1:\na\nb\n"), "");
  EXPECT_EQ(why_not_appendable("1:\r\na\r\nb\r\n"), "");
  // Notepad's "Unicode": single-byte entries after it would read as
  // neither; the reason tells how to save it.
  EXPECT_NE(why_not_appendable(std::string("\xFF\xFE" "1\0:\0\r\0\n\0", 10)).find("save it as ANSI or UTF-8"),
            std::string::npos);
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

// The old count decides the order of the renames, so it is read as the
// program reads line 5: a number field, or 0 where there is none.
TEST(QuoteCountOf, LineFiveAsTheProgramReadsIt) {
  const struct {
    const char* name;
    std::string config;
    long count;
  } cases[] = {
      {"five lines", "Board\r\n\r\nA.ASC\r\nA.ANS\r\n365\r\n", 365},
      {"spaces around it", "Board\r\n\r\nA\r\nB\r\n  12  \r\n", 12},
      {"line 5 without an end", "Board\r\n\r\nA\r\nB\r\n7", 7},
      {"four lines", "Board\r\n\r\nA\r\nB\r\n", 0},
      {"no number", "Board\r\n\r\nA\r\nB\r\nmany\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_count_of(c.config), c.count);
  }
}

// Read in pieces, the existing file's end decides the bytes before the new
// entries as the whole does.
TEST(EntryBytes, TheExistingFileReadInPieces) {
  const std::vector<NewEntry> entries = {{8, "A new one.", ""}};
  for (const std::string& existing : {std::string("7:\r\nold\r\nline\r\n"), std::string("7:\r\nold\r\nline"),
                                      std::string()}) {
    SCOPED_TRACE(existing);
    QuoteFileEnd end;
    // For the empty file the loop never runs, so the defaults of end have to mean a new file.
    for (char c : existing) scan_quote_bytes(end, std::string_view(&c, 1));
    EXPECT_EQ(existing + entry_bytes(end, entries), append_entries(existing, entries));
  }
  QuoteFileEnd with_ctrl_z;
  scan_quote_bytes(with_ctrl_z, "1:\r\n");
  scan_quote_bytes(with_ctrl_z, "\x1A");
  // Text after the Ctrl-Z must not clear what an earlier piece set.
  scan_quote_bytes(with_ctrl_z, "after\r\n");
  EXPECT_NE(why_not_appendable(with_ctrl_z).find("Ctrl-Z"), std::string::npos);
  QuoteFileEnd utf16;
  // The length is given because the text holds NULs, and the literal is split because the 1 would
  // otherwise count as a further hex digit of \xFE.
  for (char c : std::string("\xFF\xFE" "1\0:\0", 6)) scan_quote_bytes(utf16, std::string_view(&c, 1));
  EXPECT_NE(why_not_appendable(utf16).find("UTF-16"), std::string::npos);
}

// Spaces may surround the key but not split its digits, a sign needs a digit after it, and only
// spaces may follow the colon.
TEST(ReadsAsKeyLine, NumbersWithAColonOnly) {
  for (const char* key : {"12:", "  -7: ", "0:"}) EXPECT_TRUE(reads_as_key_line(key)) << key;
  for (const char* text : {"12: more", ":", "-:", "a:", "12", "1 2:"}) EXPECT_FALSE(reads_as_key_line(text)) << text;
}

}  // namespace
}  // namespace quoxel
