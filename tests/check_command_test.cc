// SPDX-License-Identifier: MIT
// quoxel-check on one small board per finding, and on the example board.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::write_file;

std::string config(const std::string& count, const std::string& name = "Board",
                   const std::string& mono = "QUOTES.ASC", const std::string& ansi = "QUOTES.ANS") {
  return name + "\r\n\r\n" + mono + "\r\n" + ansi + "\r\n" + count + "\r\n";
}

struct CheckCase {
  const char* name;
  std::string cfg;
  std::string dat;
  int exit_status;
  std::string expected;  // a line of the output
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class QuoxelCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(QuoxelCheck, ReportsTheFinding) {
  const CheckCase& c = GetParam();
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), c.cfg);
  write_file(dir.file("quoxel.dat"), c.dat);
  const testing::RunResult result = testing::run_program({QUOXEL_CHECK_BINARY, "-C", dir.path}, "/", {});
  EXPECT_EQ(result.exit_status, c.exit_status) << result.out << result.err;
  EXPECT_NE((result.out + result.err).find(c.expected), std::string::npos) << result.out << result.err;
}

const std::string two = "1:\r\na\r\nb\r\n2:\r\nc\r\nd\r\n";

// Entries for the even numbers from 2 to 24.
std::string evens() {
  std::string quotes;
  for (int n = 2; n <= 24; n += 2) quotes += std::to_string(n) + ":\r\na\r\nb\r\n";
  return quotes;
}

INSTANTIATE_TEST_SUITE_P(
    Findings, QuoxelCheck,
    ::testing::Values(
        CheckCase{"clean", config("2"), two, 0, "quoxel-check: no findings"},
        CheckCase{"lf_only_quote_file", config("2"), "1:\na\nb\n2:\nc\nd\n", 1,
                  "quoxel.dat:1: holds an LF without a CR"},
        CheckCase{"mixed_line_ends", config("2"), "1:\r\na\r\nb\n2:\r\nc\r\nd\r\n", 1,
                  "quoxel.dat:3: holds an LF without a CR"},
        CheckCase{"numbers_without_entry", config("9"), two, 1, "quoxel.dat: no entry for 3-9 (7 of 1 to 9)"},
        CheckCase{"twelve_gaps_all_listed", config("24"), evens(), 1,
                  "no entry for 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23 (12 of 1 to 24)"},
        CheckCase{"thirteen_gaps_cut_and_counted", config("25"), evens(), 1,
                  "no entry for 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, \u2026 and 1 more (13 of 1 to 25)"},
        CheckCase{"duplicate_key", config("2"), two + "2:\r\ne\r\nf\r\n", 1,
                  "quoxel.dat:7: entry 2 again (first on line 4): the later one wins"},
        CheckCase{"entry_past_the_end", config("2"), "1:\r\na\r\nb\r\n2:\r\nonly one\r\n", 1,
                  "quoxel.dat:4: entry 2 has fewer than two quote lines"},
        CheckCase{"leading_zero", config("2"), two + "07:\r\n", 1, "quoxel.dat:7: looks like a key line but is not one (the number has a leading zero)"},
        CheckCase{"tab_before_key", config("2"), two + "\t3:\r\n", 1, "(a tab stands in it)"},
        CheckCase{"text_after_colon", config("2"), two + "3: more\r\n", 1, "(text follows the colon)"},
        CheckCase{"plus_sign", config("2"), two + "+3:\r\n", 1, "(a plus sign stands before the number)"},
        CheckCase{"quote_line_of_74", config("2"), "1:\r\n" + std::string(74, 'q') + "\r\nb\r\n2:\r\nc\r\nd\r\n", 1,
                  "quoxel.dat:2: quote line of entry 1 is 74 bytes; the screens show only its first 73"},
        CheckCase{"quote_line_of_73", config("2"), "1:\r\n" + std::string(73, 'q') + "\r\nb\r\n2:\r\nc\r\nd\r\n", 0,
                  "quoxel-check: no findings"},
        CheckCase{"board_name_of_41", config("2", std::string(41, 'N')), two, 1,
                  "quoxel.cfg:1: board name is 41 bytes; the MONO screen shows only its first 40"},
        CheckCase{"board_name_of_40", config("2", std::string(40, 'N')), two, 0, "quoxel-check: no findings"},
        CheckCase{"count_zero", config("0"), two, 1, "quoxel.cfg:5: quote count is 0: every run draws quote 1"},
        CheckCase{"count_negative", config("-3"), two, 1, "quoxel.cfg:5: quote count is -3"},
        CheckCase{"entry_beyond_count", config("1"), two, 1,
                  "quoxel.dat:4: entry 2 is never drawn: the quote count is 1"},
        CheckCase{"missing_screen_folder", config("2", "Board", "nowhere/QUOTES.ASC"), two, 1,
                  "quoxel.cfg:3: the MONO screen's folder nowhere does not exist"},
        CheckCase{"control_bytes_in_a_folder_name", config("2", "Board", "\x1b]0;x\x07\n/QUOTES.ASC"), two, 1,
                  "quoxel.cfg:3: the MONO screen's folder '\\x1B]0;x\\x07\\x0A' does not exist"},
        CheckCase{"empty_ansi_path", config("2", "Board", "QUOTES.ASC", ""), two, 1,
                  "quoxel.cfg:4: the ANSI screen path is empty"},
        CheckCase{"utf8_bytes", config("2"), "1:\r\ncaf\xC3\xA9\r\nb\r\n2:\r\nc\r\nd\r\n", 1,
                  "quoxel.dat:2: bytes C3 A9 look like UTF-8"},
        CheckCase{"line_too_long", config("2"), two + std::string(40000, 'x') + "\r\n", 1,
                  "quoxel.dat:7: line longer than 32767 bytes"},
        CheckCase{"unreadable_configuration", "b\nx\nm\na\n5\n", two, 2, "its lines end in LF alone"},
        CheckCase{"short_configuration", "b\r\nx\r\n", two, 2, "quoxel-check: cannot read line 3 of quoxel.cfg"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(QuoxelCheckCommand, ExampleBoardIsClean) {
  const testing::RunResult result = testing::run_program({QUOXEL_CHECK_BINARY, "-C", QUOXEL_EXAMPLES}, "/", {});
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(result.out, "quoxel-check: no findings\n");
}

TEST(QuoxelCheckCommand, MissingFilesAndOptions) {
  ScratchDir dir;
  EXPECT_EQ(testing::run_program({QUOXEL_CHECK_BINARY, "-C", dir.path}, "/", {}).exit_status, 2);
  write_file(dir.file("quoxel.cfg"), config("2"));
  EXPECT_EQ(testing::run_program({QUOXEL_CHECK_BINARY, "-C", dir.path}, "/", {}).exit_status, 2) << "no quoxel.dat";
  EXPECT_EQ(testing::run_program({QUOXEL_CHECK_BINARY, "--version"}, "/", {}).out, "quoxel-check 1.0\n");
  EXPECT_EQ(testing::run_program({QUOXEL_CHECK_BINARY, "--help"}, "/", {}).exit_status, 0);
  EXPECT_EQ(testing::run_program({QUOXEL_CHECK_BINARY, "--bogus"}, "/", {}).exit_status, 2);
}

}  // namespace
}  // namespace quoxel
