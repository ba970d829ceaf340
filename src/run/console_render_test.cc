// SPDX-License-Identifier: MIT
#include "run/console_render.h"

#include <gtest/gtest.h>

#include "base/cp437_glyphs.h"
#include "test_support.h"

namespace quoxel {
namespace {

// The rows cover the change of colour order, the step from the 30s to the 90s at foreground 8, and
// blinking from 16 on. In {6, 1}, PC 6 maps to 3 and PC 1 to 4, hence 33 and 44.
TEST(SgrForPcColors, ResetsAndGivesBothColours) {
  struct Case {
    int foreground;
    int background;
    const char* sgr;
  } const cases[] = {
      {0, 0, "\x1b[0;30;40m"},    {1, 0, "\x1b[0;34;40m"},   {3, 0, "\x1b[0;36;40m"},
      {4, 0, "\x1b[0;31;40m"},    {6, 1, "\x1b[0;33;44m"},   {7, 0, "\x1b[0;37;40m"},
      {8, 0, "\x1b[0;90;40m"},    {9, 0, "\x1b[0;94;40m"},   {10, 0, "\x1b[0;92;40m"},
      {11, 0, "\x1b[0;96;40m"},   {12, 0, "\x1b[0;91;40m"},  {14, 7, "\x1b[0;93;47m"},
      {15, 0, "\x1b[0;97;40m"},   {28, 0, "\x1b[0;5;91;40m"}, {16, 4, "\x1b[0;5;30;41m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::visible(c.sgr));
    EXPECT_EQ(sgr_for_pc_colors(c.foreground, c.background), c.sgr);
  }
}

TEST(Cp437Glyph, ControlBytesAreGlyphs) {
  struct Case {
    unsigned char byte;
    char32_t glyph;
  } const cases[] = {
      {0x01, U'☺'}, {0x03, U'♥'}, {0x07, U'•'}, {0x1B, U'←'}, {0x0D, U'♪'}, {0x0A, U'◙'},
      {0x7F, U'⌂'}, {'A', U'A'},  {0xC9, U'╔'}, {0xCD, U'═'}, {0xBA, U'║'}, {0x82, U'é'},
      {0xE1, U'ß'}, {0xFF, U'\u00A0'}, {0x00, U' '},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(cp437_glyph(c.byte), c.glyph);
  }
  // Goes through all 256 bytes, since one glyph in the C0 range, at DEL or in the C1 range would
  // let printed text reach the terminal as a control code.
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = cp437_glyph(static_cast<unsigned char>(byte));
    EXPECT_TRUE(glyph >= 0x20 && !(glyph >= 0x7F && glyph < 0xA0)) << "byte " << byte << " is a control code";
  }
}

TEST(RenderChanges, PlacesEachRunAndNeverSendsAControlByte) {
  Console console;
  console_clear(console);
  console_color(console, 12, 0);
  console_locate(console, 10, 3);
  // The six bytes are a, ESC, [, 2, J and BEL. In the expected output ESC has become the arrow E2
  // 86 90 and BEL the bullet E2 80 A2, so "[2J" arrives as plain text and erases nothing.
  console_print(console, std::string("a\x1b[2J\x07", 6));
  PaintState paint;
  const std::string out = render_changes(console, paint);
  EXPECT_EQ(out, "\x1b[0;37;40m\x1b[2J\x1b[1;1H\x1b[10;3H\x1b[0;91;40ma\xE2\x86\x90[2J\xE2\x80\xA2");
  EXPECT_EQ(render_changes(console, paint), "") << "everything was shown already";
}

TEST(RenderChanges, AWrappedTextIsPlacedRowByRow) {
  Console console;
  console_clear(console);
  PaintState paint;
  // This first call uses up the clear and sets paint to 7 on 0, so the output checked below has
  // neither an erase nor a colour sequence.
  render_changes(console, paint);
  console_locate(console, 3, 79);
  console_print(console, "xyz");  // too long for columns 79 and 80: starts on row 4
  console_locate(console, 5, 78);
  console_print(console, "ab");
  // "c" lands in column 80, right after "ab". Runs are made from neighbouring cells, not from
  // print calls, so the two share one placement.
  console_print(console, "c");
  console_print(console, "d");  // column 80 reached: on at row 6, column 1
  EXPECT_EQ(render_changes(console, paint), "\x1b[4;1Hxyz\x1b[5;78Habc\x1b[6;1Hd");
}

// Two texts on one row with a gap: the second gets a CUP of its own, whatever
// the cursor did after the first (a terminal may not be where we think).
TEST(RenderChanges, EverySegmentHasItsOwnPlacement) {
  Console console;
  console_clear(console);
  PaintState paint;
  render_changes(console, paint);
  console_locate(console, 13, 4);
  console_print(console, "left");
  console_locate(console, 13, 30);
  console_print(console, "right");
  // The cells between columns 7 and 30 were never written after the clear, so they end the first
  // run and are not sent.
  EXPECT_EQ(render_changes(console, paint), "\x1b[13;4Hleft\x1b[13;30Hright");
}

TEST(RenderPlain, TextOnlyToTheLastNonBlankRow) {
  Console console;
  console_clear(console);
  console_locate(console, 2, 18);
  console_print_line(console, "Banner  ");
  console_color(console, 28, 0);
  console_locate(console, 4, 1);
  console_print_line(console, "\xC9\xCD\x03");
  // Rows 1 and 3 are blank but stand above the last row with text, so each gives an empty line.
  // The 17 spaces lead to column 18, the two after "Banner" are trimmed, and the blinking red of
  // row 4 leaves no trace.
  EXPECT_EQ(render_plain(console), "\n" + std::string(17, ' ') + "Banner\n\n╔═♥\n");
}

// A console whose window is scrolled (sideways, or down a long buffer)
// takes the picture at the window's corner wherever the buffer holds all of
// it from there, exactly 80 columns or 25 rows included; a buffer that
// does not takes it from its own edge on that axis.
TEST(PictureCorner, TheWindowsCornerWhereTheBufferHoldsThePicture) {
  const struct {
    const char* name;
    int buffer_columns;
    int buffer_rows;
    BufferCell window;
    BufferCell corner;
  } cases[] = {
      {"unscrolled 80 x 25", 80, 25, {0, 0}, {0, 0}},
      {"scrolled down a long buffer", 120, 9001, {0, 300}, {0, 300}},
      {"exactly 80 columns right of the window's edge", 120, 25, {40, 0}, {40, 0}},
      {"one column short", 120, 25, {41, 0}, {0, 0}},
      {"exactly 25 rows below the window's top", 80, 325, {0, 300}, {0, 300}},
      {"one row short", 80, 325, {0, 301}, {0, 0}},
      {"both axes, each on its own", 100, 300, {30, 200}, {0, 200}},
      {"a buffer narrower than the picture", 60, 20, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BufferCell corner = picture_corner(c.buffer_columns, c.buffer_rows, c.window);
    EXPECT_EQ(corner.column, c.corner.column);
    EXPECT_EQ(corner.row, c.corner.row);
  }
}

}  // namespace
}  // namespace quoxel
