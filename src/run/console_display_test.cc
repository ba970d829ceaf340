// SPDX-License-Identifier: MIT
#include "run/console_display.h"

#include <gtest/gtest.h>

#include <string>

#include "console_text.h"

#include "input/quote_pick.h"

namespace quoxel {
namespace {

using testing::row_text;

// Row 10 shows "Current Quote # " and at most the first four bytes of the
// key: the colon goes from four digits on, and digits go from five.
TEST(PaintPick, RowTenShowsTheFirstFourBytesOfTheKey) {
  const struct {
    float number;
    const char* shown;
  } cases[] = {
      {7, "7:"},       {250, "250:"},   {1234, "1234"},  {12345, "1234"},
      {32767, "3276"}, {-2, "-2:"},     {-123, "-123"}, {-1234, "-123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Console console;
    console_clear(console);
    paint_pick(console, make_quote_key(c.number), "first", "second");
    EXPECT_EQ(row_text(console, 10), std::string("  Current Quote # ") + c.shown);
    EXPECT_EQ(cell_at(console, 10, 19).foreground, pc_color::light_red);
    EXPECT_EQ(row_text(console, 12), "   first");
    EXPECT_EQ(row_text(console, 13), "   second");
  }
}

}  // namespace
}  // namespace quoxel
