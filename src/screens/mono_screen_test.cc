// SPDX-License-Identifier: MIT
#include "screens/mono_screen.h"

#include <gtest/gtest.h>

#include "expected_screens.h"
#include "base/failure.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::ScreenInputs;
using testing::expected_mono_screen;
using testing::read_file;
using testing::same_bytes;

// Leaves the quote fields empty, so that the tests show the writer filling them.
ScreenContent content_from(const ScreenInputs& in) {
  ScreenContent content;
  set_board_name(content, in.board_name);
  content.date_line = in.date_line;
  content.quote_line1 = in.quote_line1;
  content.quote_line2 = in.quote_line2;
  return content;
}

TEST(WriteMonoScreen, WorkedExample) {
  ScratchDir dir;
  ScreenContent content = content_from(testing::cedar_hollow());
  write_mono_screen(dir.file("QUOTES.ASC"), content);
  const std::string bytes = read_file(dir.file("QUOTES.ASC"));

  EXPECT_TRUE(same_bytes(expected_mono_screen(testing::cedar_hollow()), bytes));
  // 668 fixed bytes and 14 for the date; the name adds nothing, as its field is 40 bytes wide
  // whatever the name.
  EXPECT_EQ(bytes.size(), 682u);
  // Two empty rows, then the title row, which starts with a space before the name.
  EXPECT_EQ(bytes.substr(0, 8), testing::bytes_of({0x0D, 0x0A, 0x0D, 0x0A, 0x20, 0x43, 0x65, 0x64}));
  EXPECT_EQ(bytes.substr(bytes.size() - 10), testing::bytes_of({0x20, 0x40, 0x50, 0x41, 0x55, 0x53, 0x45, 0x40, 0x0D, 0x0A}));
  // Border, two-space indent, then the quote.
  const std::size_t line10 = bytes.find(testing::bytes_of({0xBA, 0x20, 0x20, 0x53, 0x6C, 0x6F, 0x77}));
  ASSERT_NE(line10, std::string::npos);
  // Offsets count from the border: 1 + 2 + 73 puts the last byte of the quote field at 75 and the
  // right border at 76, with CR LF after it.
  EXPECT_EQ(bytes.substr(line10 + 75, 4), testing::bytes_of({0x20, 0xBA, 0x0D, 0x0A}));
  // The quote fields are filled for the ANSI writer.
  EXPECT_EQ(content.quote_field1, "Slow water" + std::string(63, ' '));
}

TEST(WriteMonoScreen, NamesAndQuotesAreFittedNotFiltered) {
  // The length is given because the text holds a zero byte, at which the plain constructor would
  // stop.
  const std::string with_controls = std::string("\x1b[2J\x07\x00\xFF", 7);
  // The lengths sit around the field widths: a name of 50 is cut to 40, a quote of 73 fits exactly
  // and one of 90 is cut to 73. Leading spaces have to survive.
  const ScreenInputs cases[] = {
      {std::string(50, 'N'), "May 01, 1996", "", ""},
      {"", "September 30, 1999", std::string(73, 'q'), std::string(90, 'r')},
      {"  Indented", "March 05, 1995", "   three spaces in", "x"},
      {with_controls, "March 05, 1995", with_controls, "\x1A"},
  };
  ScratchDir dir;
  for (const ScreenInputs& in : cases) {
    SCOPED_TRACE(testing::visible(in.board_name));
    ScreenContent content = content_from(in);
    write_mono_screen(dir.file("mono"), content);
    const std::string bytes = read_file(dir.file("mono"));
    EXPECT_TRUE(same_bytes(expected_mono_screen(in), bytes));
    // Only the date changes the size.
    EXPECT_EQ(bytes.size(), 668 + in.date_line.size());
  }
}

// The old file is longer than the 682 new bytes, so a writer that did not truncate would leave a
// tail of "o" behind.
TEST(WriteMonoScreen, ReplacesALongerFileWhole) {
  ScratchDir dir;
  testing::write_file(dir.file("mono"), std::string(5000, 'o'));
  ScreenContent content = content_from(testing::cedar_hollow());
  write_mono_screen(dir.file("mono"), content);
  EXPECT_TRUE(same_bytes(expected_mono_screen(testing::cedar_hollow()), read_file(dir.file("mono"))));
}

// Both a folder that does not exist and an empty path have to end in Failure.
TEST(WriteMonoScreen, UnopenablePathFails) {
  ScratchDir dir;
  ScreenContent content = content_from(testing::cedar_hollow());
  EXPECT_THROW(write_mono_screen(dir.file("missing/QUOTES.ASC"), content), Failure);
  EXPECT_THROW(write_mono_screen("", content), Failure);
}

}  // namespace
}  // namespace quoxel
