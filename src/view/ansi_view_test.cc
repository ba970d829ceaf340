// SPDX-License-Identifier: MIT
#include "view/ansi_view.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

std::string row_text(const ViewScreen& screen, int row) {
  std::string text;
  for (const ViewCell& cell : screen.rows.at(static_cast<std::size_t>(row))) text += static_cast<char>(cell.glyph);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewScreen screen;
    view_feed(screen, c.bytes);
    EXPECT_EQ(row_text(screen, c.row), c.text);
  }
}

TEST(ViewFeed, SelectGraphicRendition) {
  ViewScreen screen;
  view_feed(screen, "\x1b[0;1;36ma\x1b[1;33mb\x1b[0;37mc\x1b[5;44md\x1b[me");
  const ViewRow& row = screen.rows.at(0);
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

TEST(RenderView, BrightAsNinetiesNeverBold) {
  ViewScreen screen;
  view_feed(screen, "\x1b[0;1;31mR\x1b[0;37mg");
  const std::string out = render_view_terminal(screen);
  EXPECT_EQ(out.substr(0, 15), "\x1b[0;91;40mR\x1b[0;");
  EXPECT_EQ(out.find("\x1b[1;"), std::string::npos);
  EXPECT_EQ(render_view_plain(screen), "Rg\n");
}

}  // namespace
}  // namespace quoxel
