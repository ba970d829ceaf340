// SPDX-License-Identifier: MIT
#include "import/saying_source.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

// Checks how text becomes sayings, given whole through split_sayings or piece by piece through
// read_bytes and read_end. This helper reduces sayings to their lines so that a whole result
// compares in one step; line numbers, attribution and the oversized flag are checked apart from
// it. Other tests cover the fortune index header and reading with the settings such an index
// gives.
std::vector<std::vector<std::string>> lines_of(const std::vector<Saying>& sayings) {
  std::vector<std::vector<std::string>> all;
  for (const Saying& s : sayings) all.push_back(s.lines);
  return all;
}

TEST(SplitSayings, FortuneFilesPlainTextAndParagraphs) {
  using Lines = std::vector<std::vector<std::string>>;
  const struct {
    const char* name;
    std::string text;
    bool paragraphs;
    Lines sayings;
  } cases[] = {
      {"fortune file", "One.\n%\nTwo,\n  said twice.\n%\n", false, Lines{{"One."}, {"Two,", "  said twice."}}},
      {"fortune with CR LF and a BOM", "\xEF\xBB\xBFOne.\r\n%\r\nTwo.\r\n", false, Lines{{"One."}, {"Two."}}},
      {"fortune, blank entries left out", "%\n\nOne.\n\n%\n%\n", false, Lines{{"One."}}},
      {"plain, a saying a line", "One.\nTwo.\n\nThree.", false, Lines{{"One."}, {"Two."}, {"Three."}}},
      {"plain paragraphs", "One,\nstill one.\n\n\nTwo.\n", true, Lines{{"One,", "still one."}, {"Two."}}},
      {"a percent inside a line is no separator", "50% off\nOne.\n", false, Lines{{"50% off"}, {"One."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_of(split_sayings(c.text, "f", c.paragraphs)), c.sayings);
  }
}

TEST(SplitSayings, LinesAndAttributions) {
  const std::vector<Saying> sayings =
      split_sayings("First.\n%\nA saying\n\t\t-- Mark Twain\n%\nOne\n\xE2\x80\x94 Someone\n", "in", false);
  ASSERT_EQ(sayings.size(), 3u);
  EXPECT_EQ(sayings[0].line, 1);
  EXPECT_EQ(sayings[1].line, 3);
  EXPECT_FALSE(sayings[0].attribution);
  EXPECT_TRUE(sayings[1].attribution);
  // The dash here is the three-byte em dash, where the saying before used "--" behind tabs.
  EXPECT_TRUE(sayings[2].attribution);
  EXPECT_EQ(sayings[2].file, "in");
}

// Read one byte at a time, as a pipe may give them, a file gives the same
// sayings as read whole: a BOM split between reads is still skipped, a CR
// LF split between reads is one line end.
TEST(SayingReader, PiecesOfOneByteGiveTheSameSayings) {
  // The second text shares two bytes with a BOM and then differs, so those two must come back as
  // text. The third ends its lines with a lone CR, a CR LF and an LF.
  for (const std::string& text : {std::string("\xEF\xBB\xBFOne.\r\n%\r\nTwo.\r\n"), std::string("\xEF\xBBx\n"),
                                  std::string("a\rb\r\nc\n\n")}) {
    SCOPED_TRACE(text);
    SayingReader reader = start_reading("f", false);
    std::vector<Saying> sayings;
    for (char c : text) read_bytes(reader, std::string_view(&c, 1), sayings);
    read_end(reader, sayings);
    EXPECT_EQ(lines_of(sayings), lines_of(split_sayings(text, "f", false)));
  }
}

// A UTF-16 file is told by its first two bytes, whether they come in one
// read or in two (a fortune file whose index gave its kind is taken as it
// comes, with no look ahead): the refusal says the same either way.
TEST(SayingReader, AUtf16FileIsToldInPiecesOfOneByte) {
  for (const std::string& text : {std::string("\xFF\xFEO\0n\0e\0", 8), std::string("\xFE\xFF\0O\0n", 7),
                                  std::string("\xFFO\0", 3)}) {
    SCOPED_TRACE(text);
    SayingReader whole = start_reading("f", false, SourceKind::fortune);
    std::vector<Saying> sayings;
    read_bytes(whole, text, sayings);
    read_end(whole, sayings);
    SayingReader cut = start_reading("f", false, SourceKind::fortune);
    for (char c : text) read_bytes(cut, std::string_view(&c, 1), sayings);
    read_end(cut, sayings);
    EXPECT_FALSE(whole.refused.empty());
    EXPECT_EQ(cut.refused, whole.refused);
    EXPECT_EQ(whole.refused.find("UTF-16") != std::string::npos, text[1] != 'O');
  }
}

// What an index beside a fortune file says: ROT13 and its delimiter.
TEST(SayingReader, AFortuneIndexSaysHowToRead) {
  const auto header = [](unsigned flags, char delimiter) {
    // The numbers are big-endian, so a small flags value sits in the last byte of the fifth one,
    // at 19, and the delimiter follows at 20.
    std::string bytes = {0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 1, 0, 0, 0, 0, 5, 0, 0, 0, static_cast<char>(flags),
                         delimiter, 0, 0, 0};
    return bytes;
  };
  FortuneIndex index;
  ASSERT_TRUE(read_fortune_index(header(0x4, '%'), index));
  EXPECT_TRUE(index.rotated);
  // Another flag is set here, so rotated must come from the 0x4 bit and not from any nonzero
  // value.
  ASSERT_TRUE(read_fortune_index(header(0x1, '#'), index));
  EXPECT_FALSE(index.rotated);
  EXPECT_EQ(index.delimiter, '#');
  // At 27 bytes this text passes the length check; it fails because "One " read as a number is
  // neither version 1 nor 2.
  EXPECT_FALSE(read_fortune_index("One saying.\n%\nAnother one.\n", index)) << "text is no index";
  EXPECT_FALSE(read_fortune_index(header(0, '%').substr(0, 20), index)) << "too short";

  // The kind is given, so no probe for a "%" line takes place. The rotation and the delimiter have
  // to be set before the first bytes are read.
  SayingReader reader = start_reading("f", false, SourceKind::fortune);
  reader.rot13 = true;
  reader.delimiter = '#';
  std::vector<Saying> sayings;
  read_bytes(reader, "Uryyb, jbeyq!\n#\nN 50% fnyr\n", sayings);
  read_end(reader, sayings);
  // Digits, spaces and punctuation are not rotated, and the "%" inside the line is plain text.
  EXPECT_EQ(lines_of(sayings), (std::vector<std::vector<std::string>>{{"Hello, world!"}, {"A 50% sale"}}));
}

// A saying of more than max_saying_bytes is kept as its line number alone.
TEST(SayingReader, AnOversizedSayingKeepsNoText) {
  const std::string text = "Short.\n%\n" + std::string(5000, 'w') + "\n%\nAfter.\n";
  const std::vector<Saying> sayings = split_sayings(text, "f", false);
  ASSERT_EQ(sayings.size(), 3u);
  EXPECT_TRUE(sayings[1].oversized);
  EXPECT_TRUE(sayings[1].lines.empty());
  // The number was stored when the saying began, before its size was known, so it survives the
  // loss of the text.
  EXPECT_EQ(sayings[1].line, 3);
  EXPECT_EQ(sayings[2].lines, std::vector<std::string>{"After."});
}

}  // namespace
}  // namespace quoxel
