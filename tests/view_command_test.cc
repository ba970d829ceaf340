// SPDX-License-Identifier: MIT
// quoxel-view on the example board's ANSI screen, read back through libvterm.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "pty_session.h"
#include "test_support.h"
#include "view/ansi_view.h"
#include "view/view_command.h"
#include "vterm_picture.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::write_file;
using testing::vt_cell;
using testing::vt_text;

// Runs quoxel-view as a child process and judges it by exit status, standard output and standard
// error. On a pty its bytes go through render_in_vterm and are checked cell by cell, with rows and
// columns counted from 1; without a terminal the plain text is compared directly. The scratch
// folder is also the child's working folder, so bare file names in the arguments resolve there.
// Later tests feed it extreme cursor moves, endless input, odd file names and an output that
// cannot be written. Status 2 marks an error; input that is cut short still ends with 0.
TEST(QuoxelView, ShowsTheAnsiScreenAsADosDriverWould) {
  ScratchDir dir;
  const std::string ansi = testing::run_example_board(dir);
  const testing::PtyResult run = testing::run_in_pty({{QUOXEL_VIEW_BINARY, ansi}, dir.path, {}, "", {}});
  ASSERT_EQ(run.exit_status, 0);
  const testing::VtPicture picture = testing::render_in_vterm(run.output);

  EXPECT_EQ(vt_text(picture, 4, 1, 22), " Cedar Hollow Exchange");
  // Colour numbers follow the terminal palette, not DOS attributes, which have red and blue
  // swapped: 9 is bright red here and 12 bright blue.
  EXPECT_EQ(vt_cell(picture, 4, 2).foreground, 14);  // bright cyan
  EXPECT_EQ(vt_text(picture, 7, 22, 54), "Sayings of Note! - March 05, 1995");
  EXPECT_EQ(vt_cell(picture, 7, 22).foreground, 9);   // bright red
  // The heading starts in column 22, and "March" is 19 characters further on, so column 41 is its
  // M and shows the colour change within the row.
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
  // Bright colours have to arrive as palette entries 8 to 15, not as bold type. Background 0 is an
  // explicit black: a cell left at the terminal's default would read as -1.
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
  // Same layout as on the pty: the title ends row 4, two empty rows follow, and 21 spaces put the
  // heading in column 22 of row 7.
  EXPECT_NE(run.out.find("\n\n\n Cedar Hollow Exchange\n\n\n                     Sayings of Note! - March 05, 1995\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("╚═══"), std::string::npos);
  EXPECT_EQ(testing::run_program({QUOXEL_VIEW_BINARY, dir.file("absent")}, dir.path, {}).exit_status, 2);
}

// Before a row of text, lines(24) stands for 24 empty rows and so places the text in row 25, the
// last of the screen.
std::string lines(std::size_t count) { return std::string(count, '\n'); }

// Uploaded files with cursor moves far past the screen's edges: each move
// stops at the edge of the 80 x 25 screen, and a glyph in its last cell
// scrolls it. Plain output is the rows as a DOS screen holds them.
TEST(QuoxelView, MovesPastTheEdgesStopThere) {
  // The largest 32-bit int: added to a row or column counted from 1 it no longer fits, so a sum
  // made in int before the clamp would overflow.
  const std::string int_max = "2147483647";
  // In the first case A leaves the cursor in column 2, the moves down stop in row 25, and 78 to
  // the right reaches column 80. X there scrolls the screen once, yet A's row is still printed,
  // with rows 2 to 24 as 23 empty lines. For 2^32 + 1, a count cut to 32 bits would be 1 and put X
  // in row 2 instead of row 25.
  struct Case {
    const char* name;
    std::string bytes;
    std::string out;
  } const cases[] = {
      {"the 37-byte file", "A\x1b[" + int_max + "B\x1b[" + int_max + "B\x1b[1B\x1b[78CX",
       "A\n" + lines(23) + std::string(79, ' ') + "X\n"},
      {"CUF of INT_MAX", "\x1b[" + int_max + "CX", std::string(79, ' ') + "X\n"},
      {"CUU and CUB of INT_MAX", "\x1b[3;3H\x1b[" + int_max + "A\x1b[" + int_max + "DX", "X\n"},
      {"CUP of INT_MAX", "\x1b[" + int_max + ";" + int_max + "HX", lines(24) + std::string(79, ' ') + "X\n"},
      {"HVP of INT_MAX", "\x1b[" + int_max + ";" + int_max + "fX", lines(24) + std::string(79, ' ') + "X\n"},
      {"CUD of 2^32 + 1", "\x1b[4294967297BX", lines(24) + "X\n"},
      {"a million digits", "\x1b[" + std::string(1000000, '9') + "BX", lines(24) + "X\n"},
      {"a hundred thousand parameters", "\x1b[2;3" + [] {
         // Only the leading 2;3 may count: X lands in row 2, column 3, however many parameters
         // follow.
         std::string many;
         for (int n = 0; n < 100000; ++n) many += ";7";
         return many;
       }() + "HX",
       "\n  X\n"},
      {"a megabyte of line feeds", std::string(1 << 20, '\n') + "X", lines(view_history_rows + 24) + "X\n"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file("upload.ans"), c.bytes);
    const testing::RunResult run =
        testing::run_program(testing::bounded({QUOXEL_VIEW_BINARY, dir.file("upload.ans")}), dir.path, {});
    // A crash or a kill shows as a signal, so it is checked apart from the exit status.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(testing::same_bytes(c.out, run.out));
  }
}

// Inputs without an end: each run ends by itself, within the memory bound,
// with its output bounded and a notice that the file was cut.
TEST(QuoxelView, EndsByItselfOnEndlessInput) {
  ScratchDir dir;
  const int sparse = ::open(dir.file("huge.ans").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(sparse, 0);
  // Extends the file to 4 GiB of zeros without writing them, so the test needs next to no disk
  // space.
  ASSERT_EQ(::ftruncate(sparse, off_t{1} << 32), 0);
  ::close(sparse);
  // Each repeat prints X in the last cell and then feeds a line, so the screen keeps scrolling and
  // old rows have to be dropped.
  const testing::EndlessFifo moves(dir.file("moves.fifo"), "\x1b[2147483647B\x1b[2147483647CX\r\n\x1b[99999H");
  const testing::EndlessFifo text(dir.file("text.fifo"), "\xDB\xB1 ANSI art \x1b[1;31m" + std::string(70, '\xB0'));
  for (const std::string& path : {std::string("/dev/zero"), dir.file("huge.ans"), moves.path, text.path}) {
    SCOPED_TRACE(path);
    const testing::RunResult run = testing::run_program(testing::bounded({QUOXEL_VIEW_BINARY, path}), dir.path, {});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_LE(run.out.size(), view_render_limit);
    // The most rows there can be: the kept history plus one full screen, each ending in one line
    // feed.
    EXPECT_LE(std::count(run.out.begin(), run.out.end(), '\n'), static_cast<long>(view_history_rows) + view_rows);
    EXPECT_NE(run.err.find(": only its first 4 MiB are shown\n"), std::string::npos) << run.err;
  }
}

// Files with these very names exist, so a viewer that took the word for a file would print SCREEN
// instead of the usage text.
TEST(QuoxelView, HelpIsNeverAFileName) {
  ScratchDir dir;
  write_file(dir.file("--help"), "SCREEN");
  write_file(dir.file("-h"), "SCREEN");
  for (const char* word : {"--help", "-h"}) {
    SCOPED_TRACE(word);
    const testing::RunResult help = testing::run_program({QUOXEL_VIEW_BINARY, word}, dir.path, {});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: quoxel-view [--codepage N] FILE\n")) << help.out;
    EXPECT_EQ(help.err, "");
    // After "--" the same word is an operand, and the file is shown, with a line feed added after
    // its last row.
    const testing::RunResult file = testing::run_program({QUOXEL_VIEW_BINARY, "--", word}, dir.path, {});
    EXPECT_EQ(file.exit_status, 0);
    EXPECT_EQ(file.out, "SCREEN\n");
  }
}

TEST(QuoxelView, UsageErrorsAndMessages) {
  ScratchDir dir;
  write_file(dir.file("QUOTES.ANS"), "x");
  // The control bytes in this name would set a terminal's title if echoed raw, so the message has
  // to spell them as \x1B and \x07. Opening a folder for reading succeeds on Linux and the read
  // then fails, hence "cannot read" here but "cannot open" for the absent file.
  ASSERT_EQ(::mkdir(dir.file("\x1b]0;owned\x07").c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string err;
  } const cases[] = {
      {"unknown option", {"--verison", "QUOTES.ANS"}, "quoxel-view: unknown option '--verison'\nTry 'quoxel-view --help'.\n"},
      {"no file", {}, "quoxel-view: no file to show\n"},
      {"two files", {"QUOTES.ANS", "QUOTES.ANS"}, "quoxel-view: one file at a time\n"},
      {"an absent file named with an OSC sequence", {"\x1b]2;pwned\x07\n"},
       "quoxel-view: cannot open '\\x1B]2;pwned\\x07\\x0A': No such file or directory\n"},
      {"a folder named with an OSC sequence", {"\x1b]0;owned\x07"},
       "quoxel-view: cannot read '\\x1B]0;owned\\x07': Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {QUOXEL_VIEW_BINARY};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    const testing::RunResult run = testing::run_program(argv, dir.path, {});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    // Only the start of the message is compared, so a case need not list the lines that may follow
    // it.
    EXPECT_TRUE(run.err.starts_with(c.err)) << testing::visible(run.err);
  }
}

// Its output is its product: a write that fails is an error, as in cat.
TEST(QuoxelView, AFullDiskOnStandardOutputIsAnError) {
  ScratchDir dir;
  write_file(dir.file("QUOTES.ANS"), "screen\r\n");
  // Help and version text count as output too. Text this short can sit in a buffer until the
  // program ends, where only a checked flush reveals the failed write.
  for (const char* word : {"QUOTES.ANS", "--help", "--version"}) {
    SCOPED_TRACE(word);
    const testing::RunResult run =
        testing::run_program(testing::output_to_full_disk({QUOXEL_VIEW_BINARY, word}), dir.path, {});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, "quoxel-view: cannot write standard output: No space left on device\n");
  }
}

}  // namespace
}  // namespace quoxel
