// SPDX-License-Identifier: MIT
#include "screens/ansi_screen.h"

#include <gtest/gtest.h>

#include "expected_screens.h"
#include "base/failure.h"
#include "screens/mono_screen.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::ScreenInputs;
using testing::expected_ansi_screen;
using testing::read_file;
using testing::same_bytes;

// Both writers in their run order, as the run sequence calls them.
std::string write_both(const ScratchDir& dir, const ScreenInputs& in) {
  // The quote fields are left empty here on purpose: write_mono_screen fills them, and
  // write_ansi_screen takes the content as const and only reads them. With the two calls swapped,
  // the quote rows would lose their 73-byte fields.
  ScreenContent content;
  set_board_name(content, in.board_name);
  content.date_line = in.date_line;
  content.quote_line1 = in.quote_line1;
  content.quote_line2 = in.quote_line2;
  write_mono_screen(dir.file("mono"), content);
  write_ansi_screen(dir.file("ansi"), content);
  return read_file(dir.file("ansi"));
}

TEST(WriteAnsiScreen, WorkedExample) {
  ScratchDir dir;
  const std::string bytes = write_both(dir, testing::cedar_hollow());
  EXPECT_TRUE(same_bytes(expected_ansi_screen(testing::cedar_hollow()), bytes));
  // 777 fixed bytes, 21 for the name and 14 for the date.
  EXPECT_EQ(bytes.size(), 812u);
  // The clear line: 5 + 4 + 4 bytes of sequences, then CR LF.
  EXPECT_EQ(bytes.substr(0, 15), testing::bytes_of({0x1B, 0x5B, 0x34, 0x30, 0x6D, 0x1B, 0x5B, 0x32, 0x4A, 0x1B, 0x5B, 0x31,
                                            0x43, 0x0D, 0x0A}));
  // Cursor to row 11, yellow, the left border, white, the two-space indent and the start of the
  // quote.
  const std::string line11_start =
      testing::bytes_of({0x1B, 0x5B, 0x31, 0x31, 0x48, 0x1B, 0x5B, 0x31, 0x3B, 0x33, 0x33, 0x6D, 0xBA,
                 0x1B, 0x5B, 0x31, 0x3B, 0x33, 0x37, 0x6D, 0x20, 0x20, 0x53, 0x6C, 0x6F, 0x77});
  const std::size_t line11 = bytes.find(line11_start);
  ASSERT_NE(line11, std::string::npos);
  // The line is 105 bytes: 5 for the cursor move, 7 + 1 for the border, 7 + 2 + 73 for the quote,
  // 7 + 1 for the other border and 2 for CR LF. Its last 12 begin with two spaces of padding.
  EXPECT_EQ(bytes.substr(line11 + 105 - 12, 12),
            testing::bytes_of({0x20, 0x20, 0x1B, 0x5B, 0x31, 0x3B, 0x33, 0x33, 0x6D, 0xBA, 0x0D, 0x0A}));
  EXPECT_EQ(bytes.substr(bytes.size() - 22),
            testing::bytes_of({0x1B, 0x5B, 0x32, 0x31, 0x48, 0x1B, 0x5B, 0x31, 0x3B, 0x33, 0x37, 0x6D, 0x20, 0x40, 0x50,
                       0x41, 0x55, 0x53, 0x45, 0x40, 0x0D, 0x0A}));
}

// The name goes out whole even at 100 bytes, and control bytes in a name or quote pass through
// unchanged.
TEST(WriteAnsiScreen, WholeNameAndUnchangedBytes) {
  const ScreenInputs cases[] = {
      {"", "May 01, 1996", "", ""},                      // line 4 is 14 bytes
      {std::string(100, 'N'), "September 30, 1999", std::string(80, 'q'), "  two"},
      {"Name\x1b[5mBlink", "March 05, 1995", "bell\x07", "\xC9\xCD"},
  };
  ScratchDir dir;
  for (const ScreenInputs& in : cases) {
    SCOPED_TRACE(testing::visible(in.board_name));
    const std::string bytes = write_both(dir, in);
    EXPECT_TRUE(same_bytes(expected_ansi_screen(in), bytes));
    // Quote lengths are not in the sum: empty or 80 bytes long, a quote takes up its 73-byte
    // field.
    EXPECT_EQ(bytes.size(), 777 + in.board_name.size() + in.date_line.size());
  }
}

// The second writer must empty the file before writing. These texts must equal those of
// cedar_hollow(), which gives the expected bytes.
TEST(WriteAnsiScreen, SamePathForBothScreensEndsAsTheAnsiScreen) {
  ScratchDir dir;
  ScreenContent content;
  set_board_name(content, "Cedar Hollow Exchange");
  content.date_line = "March 05, 1995";
  content.quote_line1 = "Slow water";
  content.quote_line2 = "still fills the well.";
  write_mono_screen(dir.file("same"), content);
  write_ansi_screen(dir.file("same"), content);
  EXPECT_TRUE(same_bytes(expected_ansi_screen(testing::cedar_hollow()), read_file(dir.file("same"))));
}

// The folder "missing" is never created, so the file cannot be opened.
TEST(WriteAnsiScreen, UnopenablePathFails) {
  ScratchDir dir;
  const ScreenContent content;
  EXPECT_THROW(write_ansi_screen(dir.file("missing/QUOTES.ANS"), content), Failure);
}

}  // namespace
}  // namespace quoxel
