// SPDX-License-Identifier: MIT
// quoxel-view on the example board's ANSI screen, read back through libvterm.
#include <gtest/gtest.h>

#include "pty_session.h"
#include "test_support.h"
#include "vterm_picture.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::vt_cell;
using testing::vt_text;

TEST(QuoxelView, ShowsTheAnsiScreenAsADosDriverWould) {
  ScratchDir dir;
  const std::string ansi = testing::run_example_board(dir);
  const testing::PtyResult run = testing::run_in_pty({{QUOXEL_VIEW_BINARY, ansi}, dir.path, {}, "", {}});
  ASSERT_EQ(run.exit_status, 0);
  const testing::VtPicture picture = testing::render_in_vterm(run.output);

  EXPECT_EQ(vt_text(picture, 4, 1, 22), " Cedar Hollow Exchange");
  EXPECT_EQ(vt_cell(picture, 4, 2).foreground, 14);  // bright cyan
  EXPECT_EQ(vt_text(picture, 7, 22, 54), "Sayings of Note! - March 05, 1995");
  EXPECT_EQ(vt_cell(picture, 7, 22).foreground, 9);   // bright red
  EXPECT_EQ(vt_cell(picture, 7, 41).foreground, 12);  // bright blue
  EXPECT_EQ(vt_text(picture, 9, 1, 1), "╔");
  EXPECT_EQ(vt_text(picture, 9, 77, 77), "╗");
  EXPECT_EQ(vt_text(picture, 14, 1, 1), "╚");
  EXPECT_EQ(vt_text(picture, 14, 77, 77), "╝");
  EXPECT_EQ(vt_cell(picture, 9, 1).foreground, 11);   // bright yellow
  EXPECT_EQ(vt_cell(picture, 10, 1).foreground, 11) << "yellow still in effect";
  EXPECT_EQ(vt_cell(picture, 11, 4).foreground, 15);  // bright white quote
  EXPECT_EQ(vt_cell(picture, 17, 2).foreground, 7);   // light grey footer
  EXPECT_EQ(vt_text(picture, 21, 1, 8), " @PAUSE@");
  for (int row = 1; row <= 21; ++row) {
    EXPECT_FALSE(vt_cell(picture, row, 2).bold) << row;
    EXPECT_EQ(vt_cell(picture, row, 80).background, 0) << row;
  }
}

TEST(QuoxelView, WithoutATerminalWritesPlainText) {
  ScratchDir dir;
  const std::string ansi = testing::run_example_board(dir);
  const testing::RunResult run = testing::run_program({QUOXEL_VIEW_BINARY, ansi}, dir.path, {});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_NE(run.out.find("\n\n\n Cedar Hollow Exchange\n\n\n                     Sayings of Note! - March 05, 1995\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("╚═══"), std::string::npos);
  EXPECT_EQ(testing::run_program({QUOXEL_VIEW_BINARY, dir.file("absent")}, dir.path, {}).exit_status, 2);
}

}  // namespace
}  // namespace quoxel
