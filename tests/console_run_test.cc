// SPDX-License-Identifier: MIT
// The built program on a pseudo-terminal, its output read back through
// libvterm: what the operator sees, the error trap and its wait.
#include <gtest/gtest.h>

#include <signal.h>

#include "expected_console.h"
#include "expected_screens.h"
#include "pty_session.h"
#include "test_support.h"
#include "vterm_picture.h"

namespace quoxel {
namespace {

using testing::PtyResult;
using testing::ScratchDir;
using testing::VtPicture;
using testing::vt_cell;
using testing::vt_row;
using testing::vt_text;
using testing::write_file;

// Terminal palette indices (ANSI order) of the PC colours the run uses.
constexpr int cyan = 6;
constexpr int light_red = 9;
constexpr int light_blue = 12;
constexpr int light_cyan = 14;
constexpr int bright_white = 15;
constexpr int black = 0;

// The terminal palette index of a PC colour: the PC counts blue first, the
// terminal red first (ECMA-48 8.3.117), both with the bright ones after.
int palette_index_of(int pc_color) {
  constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ansi_of_pc[pc_color % 8] + (pc_color % 16 >= 8 ? 8 : 0);
}

const std::string banner1 = "QuoxelDaySayings  (V 1.0)        February 10, 1995";
const std::string banner2 = " From: Zenlo Works          (555) 010-0195  (BBS)";

void write_board(const ScratchDir& dir, const std::string& mono_path, const std::string& line1,
                 const std::string& line2) {
  write_file(dir.file("quoxel.cfg"), "Cedar Hollow Exchange\r\nspare\r\n" + mono_path + "\r\nQUOTES.ANS\r\n1\r\n");
  write_file(dir.file("quoxel.dat"), "1:\r\n" + line1 + "\r\n" + line2 + "\r\n");
}

PtyResult run_on_terminal(const ScratchDir& dir, const std::string& typed_ahead = "",
                          std::vector<testing::TimedInput> inputs = {}) {
  return testing::run_in_pty(
      {testing::quoxel_command(), dir.path, testing::frozen_clock_env(), typed_ahead, std::move(inputs)});
}

// Checks text at row, column in the given foreground on black, not blinking.
void expect_text(const VtPicture& picture, int row, int column, const std::string& text, int foreground) {
  SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
  EXPECT_EQ(vt_text(picture, row, column, column + static_cast<int>(text.size()) - 1), text);
  EXPECT_EQ(vt_text(picture, row, 1, column - 1), std::string(static_cast<std::size_t>(column - 1), ' '));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const testing::VtCell& cell = vt_cell(picture, row, column + static_cast<int>(i));
    EXPECT_EQ(cell.foreground, foreground) << "column " << column + static_cast<int>(i);
    EXPECT_EQ(cell.background, black);
    EXPECT_FALSE(cell.blink);
    EXPECT_FALSE(cell.bold);
  }
}

TEST(ConsoleRun, NormalRunShowsBannerPickAndClosingMessages) {
  ScratchDir dir;
  write_board(dir, "QUOTES.ASC", "Slow water", "still fills the well.");
  const PtyResult run = run_on_terminal(dir);
  EXPECT_EQ(run.exit_status, 0);
  const VtPicture picture = testing::render_in_vterm(run.output);

  for (const testing::PlacedText& placed : testing::complete_run_picture("Slow water", "still fills the well.")) {
    expect_text(picture, placed.row, placed.column, placed.text, palette_index_of(placed.pc_color));
  }
  for (int row : {1, 3, 5, 7, 8, 9, 11, 14, 15, 16, 19, 20, 21, 22, 23, 24, 25}) {
    EXPECT_EQ(vt_row(picture, row), "") << "row " << row;
  }
  EXPECT_EQ(picture.cursor_row, 19);
  EXPECT_EQ(picture.cursor_column, 1);

  const testing::ScreenInputs inputs{"Cedar Hollow Exchange", "March 05, 1995", "Slow water", "still fills the well."};
  EXPECT_TRUE(testing::same_bytes(testing::expected_mono_screen(inputs), testing::read_file(dir.file("QUOTES.ASC"))));
  EXPECT_TRUE(testing::same_bytes(testing::expected_ansi_screen(inputs), testing::read_file(dir.file("QUOTES.ANS"))));
}

TEST(ConsoleRun, TrapLineStandsOverTheSecondQuoteLine) {
  ScratchDir dir;
  const std::string line2 = "still fills the well, and the well fills the whole village.";
  write_board(dir, "nowhere/QUOTES.ASC", "Slow water", line2);
  const PtyResult run = run_on_terminal(dir);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_GT(run.seconds, 4.8);
  EXPECT_LT(run.seconds, 7.0);
  const VtPicture picture = testing::render_in_vterm(run.output);

  std::string row13 = "   " + line2;
  row13.replace(29, 22, "ERROR: Exiting Quoxel.");
  EXPECT_EQ(vt_row(picture, 13), row13);
  for (int column = 30; column <= 36; ++column) {
    EXPECT_TRUE(vt_cell(picture, 13, column).blink) << column;
    EXPECT_EQ(vt_cell(picture, 13, column).foreground, light_red) << column;
  }
  for (int column = 37; column <= 51; ++column) {
    EXPECT_FALSE(vt_cell(picture, 13, column).blink) << column;
    EXPECT_EQ(vt_cell(picture, 13, column).foreground, light_cyan) << column;
  }
  EXPECT_EQ(vt_cell(picture, 13, 52).foreground, cyan);
  EXPECT_EQ(vt_row(picture, 12), "   Slow water");
  EXPECT_EQ(vt_row(picture, 17), "");
  EXPECT_EQ(vt_row(picture, 18), "");
  // The reason comes after the wait, under the picture.
  EXPECT_EQ(vt_row(picture, 14),
            "quoxel: cannot open nowhere/QUOTES.ASC for writing: No such file or directory");
}

TEST(ConsoleRun, LongQuoteLinesFollowThePlacementRule) {
  ScratchDir dir;
  write_board(dir, "QUOTES.ASC", std::string(78, 'A'), "second");
  VtPicture picture = testing::render_in_vterm(run_on_terminal(dir).output);
  EXPECT_EQ(vt_row(picture, 12), "");
  EXPECT_EQ(vt_row(picture, 13), "AAAsecond" + std::string(69, 'A'));

  write_board(dir, "QUOTES.ASC", "first", std::string(80, 'B'));
  picture = testing::render_in_vterm(run_on_terminal(dir).output);
  EXPECT_EQ(vt_row(picture, 12), "   first");
  EXPECT_EQ(vt_row(picture, 13), "");
  EXPECT_EQ(vt_row(picture, 14), std::string(80, 'B'));
}

TEST(ConsoleRun, ControlBytesInAQuoteShowAsGlyphs) {
  ScratchDir dir;
  write_board(dir, "QUOTES.ASC", "\x1b[2J\x07" "bell \x01\x03", "\xC9\xCD\xBB caf\x82");
  const PtyResult run = run_on_terminal(dir);
  EXPECT_EQ(run.exit_status, 0);
  const VtPicture picture = testing::render_in_vterm(run.output);
  EXPECT_EQ(vt_row(picture, 12), "   ←[2J•bell ☺♥");
  EXPECT_EQ(vt_row(picture, 13), "   ╔═╗ café");
  expect_text(picture, 2, 18, banner1, bright_white);
  expect_text(picture, 18, 32, "Creating ANSI screen.", light_blue);
}

// No quoxel.cfg: the trap comes at once, and its wait is what is measured.
TEST(ConsoleRun, WaitEndsAtAKeyAndLeavesItQueued) {
  ScratchDir dir;
  const PtyResult run = run_on_terminal(dir, "", {{1.0, "k"}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_GT(run.seconds, 0.9);
  EXPECT_LT(run.seconds, 1.6);
  EXPECT_EQ(run.still_queued, "k");
  EXPECT_TRUE(run.modes_after.c_lflag & ICANON);
  EXPECT_TRUE(run.modes_after.c_lflag & ECHO);
}

TEST(ConsoleRun, KeysTypedAheadNeitherEndNorShortenTheWait) {
  ScratchDir dir;
  const PtyResult run = run_on_terminal(dir, "typed");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_GT(run.seconds, 4.8);
  EXPECT_EQ(run.still_queued, "typed");
  const VtPicture picture = testing::render_in_vterm(run.output);
  EXPECT_EQ(vt_row(picture, 13), std::string(29, ' ') + "ERROR: Exiting Quoxel.");
}

// The error line is on the terminal while the operator waits, not only in
// the picture left at the end.
TEST(ConsoleRun, TheTrapLineShowsDuringTheWait) {
  ScratchDir dir;
  const PtyResult run = run_on_terminal(dir, "", {{.at_seconds = 2.0, .bytes = "", .snapshot = true}});
  ASSERT_EQ(run.snapshots.size(), 1u);
  EXPECT_EQ(run.snapshots[0].find("quoxel: "), std::string::npos) << "the reason came before the wait ended";
  const VtPicture during = testing::render_in_vterm(run.snapshots[0]);
  EXPECT_EQ(vt_row(during, 13), std::string(29, ' ') + "ERROR: Exiting Quoxel.");
  EXPECT_TRUE(vt_cell(during, 13, 30).blink);
  EXPECT_GT(run.seconds, 4.8);
}

// Another program takes the keys typed ahead; a key pressed after that still
// ends the wait, since it is new.
TEST(ConsoleRun, AKeyAfterTheQueueShrankEndsTheWait) {
  ScratchDir dir;
  const PtyResult run = run_on_terminal(
      dir, "typed", {{.at_seconds = 1.0, .bytes = "", .drain_queue = true}, {.at_seconds = 2.0, .bytes = "k"}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.drained, "typed");
  EXPECT_GT(run.seconds, 1.9);
  EXPECT_LT(run.seconds, 2.6);
  EXPECT_EQ(run.still_queued, "k");
}

TEST(ConsoleRun, SignalsDuringTheWaitRestoreTheTerminal) {
  struct Case {
    const char* name;
    testing::TimedInput input;
    int signal;
  } const cases[] = {
      {"Ctrl-C", {1.0, "\x03", 0}, SIGINT},
      {"SIGTERM", {1.0, "", SIGTERM}, SIGTERM},
      {"SIGHUP", {1.0, "", SIGHUP}, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const PtyResult run = run_on_terminal(dir, "", {c.input});
    EXPECT_EQ(run.signal, c.signal);
    EXPECT_LT(run.seconds, 2.0);
    // The reason still comes, below the picture, before the signal ends it.
    EXPECT_NE(run.output.find("quoxel: cannot open quoxel.cfg for reading"), std::string::npos) << run.output;
    EXPECT_TRUE(run.modes_after.c_lflag & ICANON);
    EXPECT_TRUE(run.modes_after.c_lflag & ECHO);
  }
}

// The trap's line is on the terminal: its wait starts at once.
const std::string trap_shown = "Exiting Quoxel.";

// The wait turns echo off: a key pressed during it ends it and stays
// queued for the shell, but never shows on the terminal. "J" is nowhere in
// the trap's picture or its reason.
TEST(ConsoleRun, AKeyPressedDuringTheWaitIsNotEchoed) {
  ScratchDir dir;
  const PtyResult run = run_on_terminal(dir, "", {{.at_seconds = 0.3, .bytes = "J", .after_output = trap_shown}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_LT(run.seconds, 4.5) << "the key did not end the wait";
  EXPECT_EQ(run.still_queued, "J");
  const VtPicture picture = testing::render_in_vterm(run.output);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(vt_row(picture, row).find('J'), std::string::npos) << "row " << row << " shows the key";
  }
  EXPECT_EQ(vt_row(picture, 13), std::string(29, ' ') + "ERROR: Exiting Quoxel.");
}

// A signal that the program's parent set to be ignored (nohup, a scheduler
// or a background job that ignores SIGINT and SIGQUIT) stays ignored during
// the wait: neither Ctrl-C, Ctrl-\ nor SIGHUP ends it. A signal left as it
// was still does, with the terminal restored.
TEST(ConsoleRun, SignalsIgnoredByTheParentDoNotEndTheWait) {
  ScratchDir dir;
  const std::vector<std::string> argv = {"env", "--ignore-signal=INT,QUIT,HUP", testing::quoxel_command().front()};
  const PtyResult run = testing::run_in_pty({argv, dir.path, testing::frozen_clock_env(), "",
                                             {{.at_seconds = 0.2, .bytes = "\x03", .after_output = trap_shown},
                                              {.at_seconds = 0.4, .bytes = "\x1C", .after_output = trap_shown},
                                              {.at_seconds = 0.6, .bytes = "", .signal = SIGHUP, .after_output = trap_shown},
                                              {.at_seconds = 1.0, .bytes = "", .signal = SIGTERM, .after_output = trap_shown}}});
  EXPECT_EQ(run.signal, SIGTERM) << "the wait ended on a signal that was ignored";
  EXPECT_GT(run.seconds, 1.0);
  EXPECT_LT(run.seconds, 4.5);
  EXPECT_NE(run.output.find("quoxel: cannot open quoxel.cfg for reading"), std::string::npos) << run.output;
  EXPECT_TRUE(run.modes_after.c_lflag & ICANON);
  EXPECT_TRUE(run.modes_after.c_lflag & ECHO);
  EXPECT_EQ(run.still_queued, "");
}

// Ctrl-Z needs a shell with job control around the program: in a process
// group of its own, with no shell, a stop signal from the terminal is
// dropped by the kernel. The shell reports the modes while the program is
// stopped, then resumes it in the foreground.
TEST(ConsoleRun, CtrlZDuringTheWaitRestoresTheTerminalAndResumes) {
  ScratchDir dir;
  const std::string script =
      "set -m; \"$@\"; stty -a | tr ' ' '\\n' | grep -x -e icanon -e -icanon -e echo -e -echo | tr '\\n' ' '; fg";
  std::vector<std::string> env = testing::frozen_clock_env();
  const PtyResult run = testing::run_in_pty(
      {{"/bin/bash", "-c", script, "bash", testing::quoxel_command().front()}, dir.path, env, "", {{1.0, "\x1A", 0}, {2.5, "k", 0}}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_GT(run.seconds, 2.4);
  EXPECT_LT(run.seconds, 3.5);
  const std::size_t stopped = run.output.find("Stopped");
  ASSERT_NE(stopped, std::string::npos) << "never stopped: " << testing::visible(run.output);
  EXPECT_NE(run.output.find("icanon echo", stopped), std::string::npos) << testing::visible(run.output);
  EXPECT_EQ(run.still_queued, "k");
  EXPECT_TRUE(run.modes_after.c_lflag & ICANON);
}

}  // namespace
}  // namespace quoxel
