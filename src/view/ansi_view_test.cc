// SPDX-License-Identifier: MIT
#include "view/ansi_view.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quoxel {
namespace {

// Feeds literal byte strings to view_feed and checks the state left in a ViewScreen: glyphs,
// cursor, cell attributes, rows kept in history and the text of both renderings. The tables give
// each case a screen of its own, so no cursor position or colour carries over from one case to the
// next. Rows are compared through row_text, which cuts trailing blanks: a blank row gives an empty
// string, because find_last_not_of then returns npos and npos + 1 wraps to 0.
std::string row_text(const ViewScreen& screen, int row) {
  std::string text;
  for (const ViewCell& cell : view_screen_row(screen, row)) text += static_cast<char>(cell.glyph);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The expected text shows the column as well as the glyph, since leading blanks are kept: in the
// CUB and CUU case the cursor stands at column 3 after abc, goes back 2 to column 1 and up one
// row, so X appears after one blank.
TEST(ViewFeed, SequencesAsDosDriversReadThem) {
  struct Case {
    const char* name;
    std::string bytes;
    int row;  // from 0
    std::string text;
  } const cases[] = {
      {"CR LF", "ab\r\ncd", 1, "cd"},
      {"ED 2 clears and homes", "old\r\n\x1b[2Jnew", 0, "new"},
      {"CUP row only", "\x1b[3Hx", 2, "x"},
      {"CUP row and column", "\x1b[2;5Hx", 1, "    x"},
      {"CUF", "\x1b[1Cx", 0, " x"},
      {"CUB and CUU", "\r\nabc\x1b[2D\x1b[1AX", 0, " X"},
      {"EL", "abcdef\x1b[3D\x1b[K", 0, "abc"},
      {"save and restore", "ab\x1b[s\r\n\r\nzz\x1b[uc", 0, "abc"},
      {"wraps at column 80", std::string(80, 'w') + "next", 1, "next"},
      {"control bytes are glyphs", "\x07\x1A\x01", 0, "\x07\x1A\x01"},
      {"lone ESC is a glyph", "\x1bX", 0, "\x1bX"},
      {"@PAUSE@ is text", " @PAUSE@", 0, " @PAUSE@"},
      {"ESC ESC [ starts a sequence after the glyph", "\x1b\x1b[2Cx", 0, "\x1b  x"},
      {"a control byte ends a sequence and is taken", "\x1b[3\rx", 0, "x"},
      {"a byte above 0x7E ends a sequence and shows", "\x1b[3\xDBx", 0, "\xDBx"},
      {"private and intermediate bytes make a sequence no driver acts on", "\x1b[?7hx\x1b[2 Cy", 0, "xy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewScreen screen;
    view_feed(screen, c.bytes);
    EXPECT_EQ(row_text(screen, c.row), c.text);
  }
}

// Where the cursor stands after the bytes: every move stops at the edge of
// the 80 x 25 screen, whatever its parameter.
TEST(ViewFeed, CursorStaysOnTheScreen) {
  // Expected positions count from 0 while CUP parameters count from 1, so ESC[;7H ends at column
  // 6. ESC[26;81f names the row and column just past the last ones and stops at 24, 79. The case
  // of zeros starts from ESC[3;3H, position 2, 2, and ends at 1, 1.
  struct Case {
    const char* name;
    std::string bytes;
    int row;  // from 0
    int column;
  } const cases[] = {
      {"CUD past the bottom", "\x1b[30B", 24, 0},
      {"CUD of INT_MAX, twice", "\x1b[2147483647B\x1b[2147483647B\x1b[1B", 24, 0},
      {"CUU past the top", "\x1b[5B\x1b[2147483647A", 0, 0},
      {"CUF past the right edge", "\x1b[2147483647C", 0, 79},
      {"CUF by 78 then 1", "\x1b[78C\x1b[C", 0, 79},
      {"CUB past the left edge", "\x1b[9C\x1b[4294967296D", 0, 0},
      {"CUP of INT_MAX both", "\x1b[2147483647;2147483647H", 24, 79},
      {"HVP past both edges", "\x1b[26;81f", 24, 79},
      {"CUP 0;0 is home", "\x1b[9;9H\x1b[0;0H", 0, 0},
      {"CUP column only", "\x1b[;7H", 0, 6},
      {"twenty digits saturate", "\x1b[99999999999999999999B", 24, 0},
      {"a million digits", "\x1b[" + std::string(1000000, '9') + "C", 0, 79},
      {"a hundred thousand parameters", "\x1b[3;4" + std::string(200000, ';') + "H", 2, 3},
      {"zero moves by one", "\x1b[3;3H\x1b[0A\x1b[0D", 1, 1},
      {"leading zeros", "\x1b[0003B", 3, 0},
      {"LF at the bottom stays there", "\x1b[25H\n\n", 24, 0},
      {"restore after a clear", "\x1b[5;5H\x1b[s\x1b[2J\x1b[u", 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewScreen screen;
    view_feed(screen, c.bytes);
    EXPECT_EQ(screen.row, c.row);
    EXPECT_EQ(screen.column, c.column);
  }
}

// The 37-byte file that once wrote before the rows' storage: A, two CUD of
// INT_MAX, CUD 1, CUF 78, X. The X lands in the bottom right cell, whose
// wrap scrolls the screen up by one.
TEST(ViewFeed, GlyphInTheLastCellScrollsTheScreen) {
  ViewScreen screen;
  // A leaves the cursor at column 1, the moves down stop at row 24, and 78 to the right reaches
  // column 79, the last cell.
  view_feed(screen, "A\x1b[2147483647B\x1b[2147483647B\x1b[1B\x1b[78CX");
  ASSERT_EQ(screen.history.size(), 1u);
  EXPECT_EQ(view_history_row(screen, 0)[0].glyph, 'A');
  EXPECT_EQ(row_text(screen, 23), std::string(79, ' ') + "X");
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(screen.column, 0);
  // A comes from the history, then 23 blank rows, then the row with X. The bottom row, which the
  // scroll brought in, is not rendered, since nothing was written to it.
  EXPECT_EQ(render_view_plain(screen), "A\n" + std::string(23, '\n') + std::string(79, ' ') + "X\n");
}

TEST(ViewFeed, HistoryIsBounded) {
  // Numbered lines, far more than are kept: the last view_history_rows
  // that left the screen stay, and the screen holds the last 24.
  const long lines = 5000;
  ViewScreen screen;
  for (long n = 1; n <= lines; ++n) view_feed(screen, std::to_string(n) + "\r\n");
  const long on_screen = view_rows - 1;  // the cursor's row is blank
  // 5000 - 24 = 4976 rows scroll off; with 2000 kept, 2976 are dropped and the oldest row kept
  // holds 2977.
  const long scrolled = lines - on_screen;
  EXPECT_EQ(screen.rows_dropped, scrolled - static_cast<long>(view_history_rows));
  ASSERT_EQ(screen.history.size(), view_history_rows);
  const std::string first_kept = std::to_string(scrolled - static_cast<long>(view_history_rows) + 1);
  const std::string plain = render_view_plain(screen);
  EXPECT_EQ(plain.substr(0, first_kept.size() + 1), first_kept + "\n");
  EXPECT_EQ(plain.substr(plain.size() - 6), "\n5000\n");
  EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), static_cast<long>(view_history_rows) + on_screen);
}

TEST(ViewFeed, SequenceSplitBetweenCalls) {
  ViewScreen screen;
  // The cuts fall after ESC, after [ and inside the number 33, so the parser's state and a
  // half-read parameter must live in the screen between calls.
  for (const char* part : {"\x1b", "[", "1;3", "3", "m", "y", "\x1b[", "5", "C", "z"}) view_feed(screen, part);
  // y leaves the cursor at column 1 and CUF 5 takes it to 6, which leaves five blanks before z.
  EXPECT_EQ(row_text(screen, 0), "y     z");
  EXPECT_EQ(view_screen_row(screen, 0)[0].attributes.foreground, 3);
  EXPECT_TRUE(view_screen_row(screen, 0)[0].attributes.bright);
}

TEST(RenderView, StaysWithinItsLimit) {
  // Every cell with colours unlike its neighbour's, on every row kept.
  ViewScreen screen;
  std::string row;
  for (int column = 0; column < view_columns; ++column) {
    // 0xDB is a full block in code page 437, three bytes in UTF-8, and the alternation denies the
    // renderer any run of cells with equal attributes.
    row += column % 2 ? "\x1b[0;5;1;7;37;47m\xDB" : "\x1b[0;30;40m\xDB";
  }
  // Each feed fills 80 columns, and the glyph in the last one wraps, so row needs no line end. The
  // 2050 rows scroll 2026 times, more than the history keeps.
  for (std::size_t n = 0; n < view_history_rows + 2 * view_rows; ++n) view_feed(screen, row);
  const std::string out = render_view_terminal(screen);
  // The cursor's row is blank after the last wrap, so the screen adds 24 rows, not 25.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(view_history_rows) + view_rows - 1);
  EXPECT_LE(out.size(), view_render_limit);
}

TEST(ViewFeed, SelectGraphicRendition) {
  ViewScreen screen;
  view_feed(screen, "\x1b[0;1;36ma\x1b[1;33mb\x1b[0;37mc\x1b[5;44md\x1b[me");
  const ViewRow& row = view_screen_row(screen, 0);
  EXPECT_TRUE(row[0].attributes.bright);
  EXPECT_EQ(row[0].attributes.foreground, 6);
  EXPECT_EQ(row[1].attributes.foreground, 3);
  EXPECT_TRUE(row[1].attributes.bright) << "no reset before 1;33";
  EXPECT_FALSE(row[2].attributes.bright);
  EXPECT_EQ(row[2].attributes.foreground, 7);
  EXPECT_TRUE(row[3].attributes.blink);
  EXPECT_EQ(row[3].attributes.background, 4);
  EXPECT_FALSE(row[4].attributes.blink) << "ESC[m resets";
}

// SGR 39 and 49 (ECMA-48 8.3.117: default display colour) set one colour
// back and leave the rest as it was: the intensity of SGR 1 above all, which
// DOS drivers keep until SGR 0 or 22.
TEST(ViewFeed, DefaultColoursLeaveTheOtherAttributes) {
  const struct {
    const char* name;
    std::string bytes;  // the attributes of the cell written last
    ViewAttributes expected;
  } cases[] = {
      {"39 after bright magenta stays bright", "\x1b[1;35m\x1b[39mx", {7, 0, true, false, false}},
      {"39 after normal magenta stays normal", "\x1b[1;35m\x1b[22m\x1b[39mx", {7, 0, false, false, false}},
      {"39 keeps blink, reverse and the background", "\x1b[5;7;1;33;44m\x1b[39mx", {7, 4, true, true, true}},
      {"49 keeps the bright foreground", "\x1b[1;33;44m\x1b[49mx", {3, 0, true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewScreen screen;
    view_feed(screen, c.bytes);
    // SGR moves no cursor, so x, the one glyph in each case, is in the first cell.
    const ViewAttributes& a = view_screen_row(screen, 0)[0].attributes;
    EXPECT_EQ(a.foreground, c.expected.foreground);
    EXPECT_EQ(a.background, c.expected.background);
    EXPECT_EQ(a.bright, c.expected.bright);
    EXPECT_EQ(a.blink, c.expected.blink);
    EXPECT_EQ(a.reverse, c.expected.reverse);
  }
}

TEST(RenderView, BrightAsNinetiesNeverBold) {
  ViewScreen screen;
  view_feed(screen, "\x1b[0;1;31mR\x1b[0;37mg");
  const std::string out = render_view_terminal(screen);
  // The first 15 bytes cover R's whole sequence, R itself and the start of g's, which opens with a
  // reset of its own.
  EXPECT_EQ(out.substr(0, 15), "\x1b[0;91;40mR\x1b[0;");
  EXPECT_EQ(out.find("\x1b[1;"), std::string::npos);
  EXPECT_EQ(render_view_plain(screen), "Rg\n");
}

}  // namespace
}  // namespace quoxel
