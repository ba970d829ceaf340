// SPDX-License-Identifier: MIT
#include "run/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console_text.h"

namespace quoxel {
namespace {

using testing::row_text;

// One case: where printing starts and what is printed, then the expected outcome; first_row and
// first_column go unchecked when length is 0.
struct Placement {
  const char* name;
  int row;
  int column;
  std::size_t length;
  bool line_end;
  int first_row;     // where the text begins
  int first_column;
  int end_row;       // the cursor afterwards
  int end_column;
};

TEST(ConsolePrint, PlacementRule) {
  // From column 4, 77 characters end in column 4 + 77 - 1 = 80; 78 would need column 81, so the
  // whole text moves to column 1 of row 13. From column 1, 90 fill row 5 and put 10 on row 6,
  // leaving the cursor in column 11.
  const Placement cases[] = {
      {"fits", 12, 4, 20, true, 12, 4, 13, 1},
      {"fits exactly up to column 80", 12, 4, 77, false, 12, 4, 13, 1},
      {"one too long moves to the next row", 12, 4, 78, true, 13, 1, 14, 1},
      {"longer than a row wraps on", 12, 4, 100, true, 13, 1, 15, 1},
      {"from column 1 it wraps in place", 5, 1, 90, false, 5, 1, 6, 11},
      {"no line end", 10, 3, 16, false, 10, 3, 10, 19},
      {"empty text with a line end only ends the line", 7, 9, 0, true, 7, 9, 8, 1},
      {"empty text writes nothing", 7, 9, 0, false, 7, 9, 7, 9},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    Console console;
    console_clear(console);
    console_locate(console, c.row, c.column);
    const std::string text(c.length, 'x');
    if (c.line_end) {
      console_print_line(console, text);
    } else {
      console_print(console, text);
    }
    EXPECT_EQ(console.row, c.end_row);
    EXPECT_EQ(console.column, c.end_column);
    if (c.length > 0) {
      EXPECT_EQ(cell_at(console, c.first_row, c.first_column).glyph, 'x');
      // A blank on the left shows that the text starts here and does not merely cover this cell;
      // column 1 has no such neighbour.
      if (c.first_column > 1) {
        EXPECT_EQ(cell_at(console, c.first_row, c.first_column - 1).glyph, ' ');
      }
    }
  }
}

TEST(ConsolePrint, LongFirstQuoteLineIsOverwrittenBySecond) {
  Console console;
  console_clear(console);
  console_locate(console, 12, 4);
  console_print_line(console, std::string(78, 'a'));
  // Row 13 already holds the 78 moved characters, so two written at column 4 leave 3 before them
  // and 78 - 3 - 2 = 73 after.
  console_locate(console, 13, 4);
  console_print_line(console, "bb");
  EXPECT_EQ(row_text(console, 12), "");
  EXPECT_EQ(row_text(console, 13), "aaabb" + std::string(73, 'a'));
}

TEST(ConsolePrint, ColoursStayWithTheCells) {
  Console console;
  console_clear(console);
  console_color(console, 28, 0);
  console_print(console, "E");
  console_color(console, 11, 0);
  console_print(console, "x");
  EXPECT_EQ(cell_at(console, 1, 1).foreground, 28);
  EXPECT_EQ(cell_at(console, 1, 2).foreground, 11);
  EXPECT_EQ(cell_at(console, 1, 3).foreground, 7);  // cleared in the first colours
}

TEST(ConsolePrint, PastTheLastRowScrollsUp) {
  Console console;
  console_clear(console);
  console_locate(console, 1, 1);
  console_print_line(console, "top");
  // There is no row 26 for the line end to reach, so the picture moves up by one: "bottom" lands
  // on row 24 and "top" is lost.
  console_locate(console, 25, 1);
  console_print_line(console, "bottom");
  EXPECT_EQ(console.row, 25);
  EXPECT_EQ(row_text(console, 24), "bottom");
  EXPECT_EQ(row_text(console, 1), "");
  EXPECT_EQ(row_text(console, 25), "");
}

}  // namespace
}  // namespace quoxel
