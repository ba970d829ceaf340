// SPDX-License-Identifier: MIT
// quoxel-check on one small board per finding, and on the example board.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "test_support.h"
#include "version.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::write_file;

// Builds throwaway board folders, runs the built checker on them as a separate process and judges
// it by exit status and printed text alone. A test writes a quoxel.cfg and a quoxel.dat, usually
// through the config and quote helpers here, starts the program and compares what comes back.
// Status 0 stands for no findings, 1 for findings, and 2 for a board, command line or output
// stream the checker could not work with. The table-driven suite covers single findings; the tests
// after it cover options, failing output, long or endless input, and what the account running the
// check may write. Boards are made afresh for each case, so the cases of a table do not depend on
// one another.
std::string config(const std::string& count, const std::string& name = "Board",
                   const std::string& mono = "QUOTES.ASC", const std::string& ansi = "QUOTES.ANS") {
  return name + "\r\n\r\n" + mono + "\r\n" + ansi + "\r\n" + count + "\r\n";
}

// One row of the table: the exact bytes of both files and what the checker must make of them. The
// bytes are written as given, so a case can hold bare LFs, NULs or bytes above 7F.
struct CheckCase {
  // Ends up in the test's own name through the lambda at the end of the table, so it must be
  // unique and hold only letters, digits and underscores, or GoogleTest rejects it.
  const char* name;
  std::string cfg;
  std::string dat;
  int exit_status;
  // Looked for as a substring, so it may be part of a line, or run over a line end, as in
  // utf16_quote_file, where the next line must follow directly.
  std::string expected;  // a line of the output
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase. Without it a failing case would be described by a dump of the struct's raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class QuoxelCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(QuoxelCheck, ReportsTheFinding) {
  const CheckCase& c = GetParam();
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), c.cfg);
  write_file(dir.file("quoxel.dat"), c.dat);
  // Started from the root folder, so the board can be found only through -C; the findings still
  // name the files without their folder.
  const testing::RunResult result = testing::run_program({QUOXEL_CHECK_BINARY, "-C", dir.path}, "/", {});
  EXPECT_EQ(result.exit_status, c.exit_status) << result.out << result.err;
  // Both streams are searched as one, since findings go to standard output while the reason for a
  // status of 2 goes to standard error, and the table holds both kinds.
  EXPECT_NE((result.out + result.err).find(c.expected), std::string::npos) << result.out << result.err;
}

const std::string two = "1:\r\na\r\nb\r\n2:\r\nc\r\nd\r\n";

// The text as Notepad saves it as "Unicode": UTF-16 little-endian after
// its byte order mark.
std::string utf16(std::string_view text) {
  // The byte order mark FF FE comes first and stands once, before the whole text.
  std::string bytes = "\xFF\xFE";
  // The braces build a string of two chars, so the NUL is kept; appending a C string would stop at
  // it. "1:" becomes 31 00 3A 00. The zero high byte is right for the ASCII text the cases pass.
  for (char c : text) bytes += std::string{c, '\0'};
  return bytes;
}

// Entries for the even numbers from 2 to 24.
std::string evens() {
  std::string quotes;
  // Leaves out every odd number, so no two gaps touch and none can be joined into a range such as
  // 3-9. With a count of 24 the gaps are 1, 3 and so on to 23, twelve in all; a count of 25 adds
  // 25 as the thirteenth, the first that is counted instead of listed.
  for (int n = 2; n <= 24; n += 2) quotes += std::to_string(n) + ":\r\na\r\nb\r\n";
  return quotes;
}

// Limits are tested from both sides: 73 and 74 bytes for a quote line, 40 and 41 for the board
// name. The length is taken after trimming: 73 letters and five spaces count as 73 and pass, while
// 73 letters, a tab and two spaces count as 74, because trimming stops at the tab. A configuration
// that can still be read gives findings and status 1, even as UTF-16; one that breaks off before
// its fifth line, or has LF ends alone, gives status 2.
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
        // The screens trim a quote line's trailing spaces, and only spaces.
        CheckCase{"quote_line_of_73_and_trailing_spaces", config("2"),
                  "1:\r\n" + std::string(73, 'q') + "     \r\nb\r\n2:\r\nc\r\nd\r\n", 0, "quoxel-check: no findings"},
        CheckCase{"quote_line_of_73_and_a_tab", config("2"),
                  "1:\r\n" + std::string(73, 'q') + "\t  \r\nb\r\n2:\r\nc\r\nd\r\n", 1,
                  "quoxel.dat:2: quote line of entry 1 is 74 bytes"},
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
        // Code page 437's box pieces at the overlong lead bytes: no UTF-8.
        CheckCase{"overlong_lead_bytes_are_no_utf8", config("2"), "1:\r\n\xC0\xBF \xC1\xBF\r\nb\r\n2:\r\nc\r\nd\r\n", 0,
                  "quoxel-check: no findings"},
        CheckCase{"line_too_long", config("2"), two + std::string(40000, 'x') + "\r\n", 1,
                  "quoxel.dat:7: line longer than 32767 bytes"},
        CheckCase{"unreadable_configuration", "b\nx\nm\na\n5\n", two, 2, "its lines end in LF alone"},
        // One finding for the whole file, not one a line.
        CheckCase{"utf16_quote_file", config("2"), utf16(two), 1,
                  "quoxel.dat:1: it is UTF-16 text (Notepad's \"Unicode\"), a NUL byte beside every letter: save it "
                  "as ANSI or UTF-8\nquoxel.dat: no entry for 1-2"},
        CheckCase{"utf16_configuration", utf16(config("2")), two, 1,
                  "quoxel.cfg:1: it is UTF-16 text (Notepad's \"Unicode\"), a NUL byte beside every letter"},
        CheckCase{"unreadable_utf16_configuration", utf16("b\r\nx\r\n"), two, 2,
                  "(it is UTF-16 text (Notepad's \"Unicode\"), a NUL byte beside every letter: save it as ANSI or UTF-8)"},
        CheckCase{"short_configuration", "b\r\nx\r\n", two, 2, "quoxel-check: cannot read line 3 of quoxel.cfg"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(QuoxelCheckCommand, ExampleBoardIsClean) {
  const testing::RunResult result = testing::run_program({QUOXEL_CHECK_BINARY, "-C", QUOXEL_EXAMPLES}, "/", {});
  EXPECT_EQ(result.exit_status, 0) << result.out;
  // The whole output is compared, so a note would fail the test as well, though a note leaves the
  // exit status at 0.
  EXPECT_EQ(result.out, "quoxel-check: no findings\n");
}

TEST(QuoxelCheckCommand, MissingFilesAndOptions) {
  // Stays empty. Both files are missing from it, and the message names quoxel.cfg, so the
  // configuration has to be opened first.
  ScratchDir dir;
  ScratchDir no_quotes;
  // With a good configuration in place the check gets as far as quoxel.dat. The same file also
  // serves as the path that exists but is no folder.
  write_file(no_quotes.file("quoxel.cfg"), config("2"));
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    int exit_status;
    std::string out;  // the start of it
    std::string err;  // the start of it
  } const cases[] = {
      {"no quoxel.cfg", {"-C", dir.path}, 2, "", "quoxel-check: cannot open quoxel.cfg for reading: No such file"},
      {"no quoxel.dat", {"-C", no_quotes.path}, 2, "",
       "quoxel-check: cannot open quoxel.dat for reading: No such file"},
      {"a folder that is not there", {"-C", "/nonexistent"}, 2, "",
       "quoxel-check: cannot enter /nonexistent: No such file or directory\n"},
      {"a folder that is a file", {"-C", no_quotes.file("quoxel.cfg")}, 2, "", "quoxel-check: cannot enter "},
      {"-C without its folder", {"-C"}, 2, "", "quoxel-check: option -C needs a value\nTry 'quoxel-check --help'.\n"},
      {"an unknown option", {"--verison"}, 2, "", "quoxel-check: unknown option '--verison'\n"},
      {"an unknown option quoted", {"-\x1b[2J"}, 2, "", "quoxel-check: unknown option '-\\x1B'\n"},
      {"a word that is no option", {"board"}, 2, "", "quoxel-check: unexpected argument board"},
      {"a code page that is no number, quoted", {"--codepage", "4\x1b[2J\x07"}, 2, "",
       "quoxel-check: --codepage takes a code page's number, not '4\\x1B[2J\\x07'\n"},
      {"--version", {"--version"}, 0, "quoxel-check " QUOXEL_VERSION "\n", ""},
      {"-V", {"-V"}, 0, "quoxel-check " QUOXEL_VERSION "\n", ""},
      {"--help", {"--help"}, 0, "Usage: quoxel-check [-C DIR] [--codepage N]\n", ""},
      {"-h", {"-h"}, 0, "Usage: quoxel-check [-C DIR] [--codepage N]\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {QUOXEL_CHECK_BINARY};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    const testing::RunResult run = testing::run_program(argv, "/", {});
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
    EXPECT_TRUE(run.err.starts_with(c.err)) << testing::visible(run.err);
    // An empty prefix matches any text, so starts_with alone would let stray error output through;
    // a case that expects none needs this exact comparison.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    }
  }
}

// Its report is its product: a write that fails is an error.
TEST(QuoxelCheckCommand, AFullDiskOnStandardOutputIsAnError) {
  for (const char* word : {"--help", "--version"}) {
    const testing::RunResult run =
        testing::run_program(testing::output_to_full_disk({QUOXEL_CHECK_BINARY, word}), "/", {});
    // The status is 2 and not 1, so that a caller can tell a lost report from a board with
    // findings.
    EXPECT_EQ(run.exit_status, 2) << word;
    EXPECT_EQ(run.err, "quoxel-check: cannot write standard output: No space left on device\n") << word;
  }
  // The example board has no findings and would give 0, so a status of 2 here can come only from
  // the failed write.
  const testing::RunResult run = testing::run_program(
      testing::output_to_full_disk({QUOXEL_CHECK_BINARY, "-C", QUOXEL_EXAMPLES}), "/", {});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, "quoxel-check: cannot write standard output: No space left on device\n");
}

// A file of one entry over and over, each with a quote line too long and a
// near-miss key after it: each kind is shown on its first five lines, and
// one line counts the rest, so that output and memory stay small.
TEST(QuoxelCheckCommand, RepeatedFindingsAreCountedNotListed) {
  const long blocks = 50000;
  // Lines of block i (from 0): 4i+1 the key, 4i+2 a quote line of 74,
  // 4i+3 a quote line, 4i+4 a near miss.
  std::string quotes;
  for (long i = 0; i < blocks; ++i) quotes += "1:\r\n" + std::string(74, 'q') + "\r\nb\r\n07:\r\n";
  std::string expected;
  for (long i = 0; i < 6; ++i) {
    const std::string at = "quoxel.dat:";
    if (i > 0) expected += at + std::to_string(4 * i + 1) + ": entry 1 again (first on line 1): the later one wins\n";
    if (i < 5) {
      expected += at + std::to_string(4 * i + 2) +
                  ": quote line of entry 1 is 74 bytes; the screens show only its first 73\n";
      expected += at + std::to_string(4 * i + 4) +
                  ": looks like a key line but is not one (the number has a leading zero): it never matches\n";
    }
  }
  // 50000 near misses less the five shown leave 49995.
  expected += "quoxel.dat: " + std::to_string(blocks - 5) + " more lines look like key lines but are not\n";
  expected += "quoxel.dat: " + std::to_string(blocks - 5) + " more quote lines are longer than the screens show\n";
  // One less than the other two totals: 50000 keys hold 49999 repeats, and five of those are
  // shown, which leaves 49994.
  expected += "quoxel.dat: " + std::to_string(blocks - 1 - 5) + " more key lines repeat an earlier entry's number\n";
  // Three kinds with five lines each make 15, and each of the three counting lines is a finding
  // too, which gives 18.
  expected += "quoxel-check: 18 findings\n";

  ScratchDir dir;
  // A count of 1 matches the only number in the file, so no finding about missing or undrawn
  // entries joins the expected text.
  write_file(dir.file("quoxel.cfg"), config("1"));
  write_file(dir.file("quoxel.dat"), quotes);
  const testing::RunResult run = testing::run_program(testing::bounded({QUOXEL_CHECK_BINARY}), dir.path, {});
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_TRUE(testing::same_bytes(expected, run.out));
}

// What a check reads, it reports on to the end: a regular file beyond the
// bound on other files is checked whole, and a read that fails leaves no
// entry owing quote lines, since the check, not the data, stopped there.
TEST(QuoxelCheckCommand, ReportsWhatItReadAndNothingItDidNot) {
  // One complete entry, then filler to just over 17 MiB, which is past the 16 MiB at which a file
  // that is not regular is cut off.
  std::string large = "1:\r\nSlow water\r\nstill fills the well.\r\n";
  while (large.size() <= 17 * 1024 * 1024) large += "a line between the entries, read and passed over\r\n";
  // Every line of the filler ends in an LF, so this is the number of full lines, and the near miss
  // a case appends stands on the line after them. A finding with that number shows that the check
  // reached the very end and kept count on the way.
  const std::size_t lines = static_cast<std::size_t>(std::count(large.begin(), large.end(), '\n'));
  const std::string last_line = "quoxel.dat:" + std::to_string(lines + 1) + ": looks like a key line but is not one";
  const struct {
    const char* name;
    std::string dat;
    bool no_map;           // on a file system that maps nothing: every byte through read()
    std::string said;      // a line of the output
    // Looked for in standard output only, which is where findings go.
    std::string not_said;  // in no line of it
  } cases[] = {
      {"a regular file of 17 MiB", large + "07:\r\n", false, last_line, "not a regular file"},
      {"a regular file of 17 MiB read without mappings", large + "07:\r\n", true, last_line, "not a regular file"},
      {"a line too long after a key line", "1:\r\na\r\nb\r\n2:\r\n" + std::string(40000, 'x') + "\r\n", false,
       "quoxel.dat:5: line longer than 32767 bytes", "fewer than two quote lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("quoxel.cfg"), config("2"));
    write_file(dir.file("quoxel.dat"), c.dat);
    std::vector<std::string> env;
    if (c.no_map) {
      // Loads the fault library into the checker and switches on its no-mapping fault, so the same
      // 17 MiB have to give the same finding by the other way of reading.
      env = {std::string("LD_PRELOAD=") + QUOXEL_FAULT_SHIM, "QUOXEL_FAULT_NO_MAP=1"};
      for (std::string& option : testing::sanitizer_options()) env.push_back(std::move(option));
    }
    const testing::RunResult run = testing::run_program({QUOXEL_CHECK_BINARY}, dir.path, env);
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(c.not_said), std::string::npos) << run.out;
  }
}

std::string sparse_file(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  // If the open fails, the second test is skipped, so ftruncate never gets a descriptor of -1.
  // Growing a file this way writes no data: the added length reads back as zeros and takes up next
  // to no disk space where the file system supports holes.
  if (fd < 0 || ::ftruncate(fd, size) != 0) throw std::runtime_error("sparse file " + path);
  ::close(fd);
  // Handing the path back lets a caller create the file and name it in one initializer.
  return path;
}

// Inputs without an end, as either file: each run ends by itself, within
// the memory bound, with a short report.
TEST(QuoxelCheckCommand, EndsByItselfOnEndlessInput) {
  // Declared before the FIFOs, so it is destroyed after them and its folder outlasts both.
  ScratchDir dir;
  const testing::EndlessFifo entries(dir.file("entries.fifo"), "1:\r\nSlow water\r\nstill fills the well.\r\n");
  // Every line is the same, so the fifth line, the count, reads "Board" as well. That gives a
  // count of 0, which is a finding and not a refusal, and the case expects status 1.
  const testing::EndlessFifo lines(dir.file("lines.fifo"), "Board\r\n");
  // 2 to the power 36 bytes are 64 GiB. The one is an off_t because shifting a plain 32-bit int
  // that far is undefined. Like /dev/zero, the file has no line end anywhere, so only the limit on
  // a line's length can stop the reading.
  const std::string huge = sparse_file(dir.file("huge"), off_t{1} << 36);
  struct Case {
    const char* name;
    std::string cfg_target;  // empty: a good quoxel.cfg
    std::string dat_target;  // empty: a good quoxel.dat
    int exit_status;
    std::string said;
  } const cases[] = {
      {"quoxel.cfg on /dev/zero", "/dev/zero", "", 2, "line longer than 1048576 bytes"},
      {"quoxel.cfg a sparse 64 GiB file", huge, "", 2, "line longer than 1048576 bytes"},
      {"quoxel.cfg a FIFO fed forever", lines.path, "", 1, "quote count is 0"},
      {"quoxel.dat on /dev/zero", "", "/dev/zero", 1, "quoxel.dat:1: line longer than 1048576 bytes"},
      {"quoxel.dat a sparse 64 GiB file", "", huge, 1, "quoxel.dat:1: line longer than 1048576 bytes"},
      {"quoxel.dat a FIFO fed forever", "", entries.path, 1,
       "quoxel.dat: not a regular file, and longer than 16 MiB: only that much was checked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir board;
    if (c.cfg_target.empty()) {
      write_file(board.file("quoxel.cfg"), config("2"));
    } else {
      // A symbolic link puts the endless input under the name the checker opens, while the other
      // file stays good, so the finding can be traced to one input.
      std::filesystem::create_symlink(c.cfg_target, board.file("quoxel.cfg"));
    }
    if (c.dat_target.empty()) {
      write_file(board.file("quoxel.dat"), two);
    } else {
      std::filesystem::create_symlink(c.dat_target, board.file("quoxel.dat"));
    }
    const testing::RunResult run = testing::run_program(testing::bounded({QUOXEL_CHECK_BINARY}), board.path, {});
    // No signal means the checker stopped of its own accord and was not killed at a limit.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
    // The endless entries repeat number 1 over and over, so a report with a line for each would
    // soon pass 4096 bytes.
    EXPECT_LT(run.out.size() + run.err.size(), 4096u);
  }
}

// A screen whose folder lies outside the board's folder is never seen by
// the host under the shipped service: said as a note, which does not make
// the check fail, since a cron job may write there.
TEST(QuoxelCheckCommand, ScreensOutsideTheBoardFolder) {
  struct Case {
    const char* name;
    std::string mono;
    // A relative target is resolved from the folder that holds the link, so "screens/real.asc"
    // stays inside the board. The target need not exist, and none of the targets here is created
    // by the test.
    const char* link_to;  // QUOTES.ASC made a symbolic link to this, if given
    bool outside;
  } const cases[] = {
      {"in the board folder", "QUOTES.ASC", nullptr, false},
      {"in a folder below it", "screens/QUOTES.ASC", nullptr, false},
      {"through a link below it", "QUOTES.ASC", "screens/real.asc", false},
      {"in the folder above", "../QUOTES.ASC", nullptr, true},
      {"in a folder whose name starts with the board folder's", "../cedar2/QUOTES.ASC", nullptr, true},
      {"in /tmp", "/tmp/QUOTES.ASC", nullptr, true},
      {"through a link to /var/tmp", "QUOTES.ASC", "/var/tmp/QUOTES.ASC", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The board in cedar, beside a folder cedar2.
    ScratchDir scratch;
    // The board lies one level down, so that ".." leads into the scratch folder. Its neighbour
    // cedar2 catches a comparison of plain text: the path of cedar is a prefix of the path of
    // cedar2, yet one folder is not inside the other.
    const std::string board = scratch.file("cedar");
    // The board comes before its screens folder because mkdir does not create parents.
    for (const std::string& folder : {board, board + "/screens", scratch.file("cedar2")}) {
      ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
    write_file(board + "/quoxel.cfg", config("2", "Board", c.mono));
    write_file(board + "/quoxel.dat", two);
    if (c.link_to) std::filesystem::create_symlink(c.link_to, board + "/QUOTES.ASC");
    const testing::RunResult run = testing::run_program({QUOXEL_CHECK_BINARY}, board, {});
    // Holds for both outcomes: a note alone does not change the status.
    EXPECT_EQ(run.exit_status, 0) << run.out;
    if (c.outside) {
      EXPECT_TRUE(run.out.starts_with("quoxel.cfg:3: note: the MONO screen goes to ")) << run.out;
      EXPECT_NE(run.out.find(", outside the board's folder, where the shipped systemd service cannot write"),
                std::string::npos);
      // One note and not two, because only the MONO path is varied; the ANSI screen keeps its
      // default place in the board folder.
      EXPECT_TRUE(run.out.ends_with("\nquoxel-check: no findings, 1 note\n")) << run.out;
    } else {
      EXPECT_EQ(run.out, "quoxel-check: no findings\n");
    }
  }
}

// Whether a screen folder is writable is judged as the account that runs
// the check, as a run under it would open the screen: root may write
// anything, so each case runs as root and as a second user.
TEST(QuoxelCheckCommand, NotWritableIsJudgedAsTheAccountThatRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a second user's files";
  constexpr int other = 2011;
  struct Case {
    const char* name;
    mode_t mode;
    int owner;
    // The user the checker is started as, which is separate from the folder's owner. The
    // permission bits that count depend on the pair: under mode 0755 the owner may write and
    // another user may not.
    int runs_as;  // 0: root
    bool writable;
  } const cases[] = {
      {"root's 0755 folder, as another user", 0755, 0, other, false},
      {"root's 0755 folder, as root", 0755, 0, 0, true},
      {"another user's 0555 folder, as root", 0555, other, 0, true},
      {"another user's 0555 folder, as that user", 0555, other, other, false},
      {"root's 0777 folder, as another user", 0777, 0, other, true},
      {"another user's 0700 folder, as that user", 0700, other, other, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir board;
    // Lets the second user enter the board folder and read its files, so that the screens folder
    // is the only thing in doubt.
    ASSERT_EQ(::chmod(board.path.c_str(), 0755), 0);
    write_file(board.file("quoxel.cfg"), config("2", "Board", "screens/QUOTES.ASC", "screens/QUOTES.ANS"));
    write_file(board.file("quoxel.dat"), two);
    const std::string screens = board.file("screens");
    ASSERT_EQ(::mkdir(screens.c_str(), 0700), 0);
    ASSERT_EQ(::chown(screens.c_str(), c.owner, c.owner), 0);
    // Sets the mode exactly. The mode given to mkdir is cut by the umask, which could turn 0777
    // into 0755 and change what the case tests.
    ASSERT_EQ(::chmod(screens.c_str(), c.mode), 0);
    // The test already runs as root here, so root's cases start the checker directly; the others
    // go through as_user with the same number for user and group.
    const std::vector<std::string> argv =
        c.runs_as == 0 ? std::vector<std::string>{QUOXEL_CHECK_BINARY}
                       : testing::as_user(c.runs_as, c.runs_as, {}, {QUOXEL_CHECK_BINARY});
    // The clock library goes in past setpriv; the sanitizers' options come along.
    const testing::RunResult run =
        testing::run_program(argv, board.path, testing::without_preload(testing::frozen_clock_env()));
    if (c.writable) {
      EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
      EXPECT_EQ(run.out, "quoxel-check: no findings\n");
    } else {
      EXPECT_EQ(run.exit_status, 1) << run.err;
      // Both screens lie in the same folder, and still each path gets its own finding, under its
      // own line of the configuration.
      EXPECT_EQ(run.out,
                "quoxel.cfg:3: the MONO screen's folder screens is not writable\n"
                "quoxel.cfg:4: the ANSI screen's folder screens is not writable\n"
                "quoxel-check: 2 findings\n");
    }
  }
}

// A run opens the screen for writing before it replaces it: a screen the
// running account may not write fails every run, however writable its
// folder, and is a finding, judged as the account that runs.
TEST(QuoxelCheckCommand, ReadOnlyScreenIsAFindingForTheAccountThatRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a second user's files";
  constexpr int other = 2011;
  struct Case {
    const char* name;
    mode_t mode;  // of QUOTES.ASC, in a folder everyone may write
    int owner;
    int runs_as;  // 0: root
    bool finding;
  } const cases[] = {
      {"0444, as its owner", 0444, other, other, true},
      {"root's 0644, as another user", 0644, 0, other, true},
      {"0644, as its owner", 0644, other, other, false},
      {"0444, as root, who may write it", 0444, other, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir board;
    // Any account may create or replace files in the board folder, so a finding can only come from
    // the mode of the screen itself.
    ASSERT_EQ(::chmod(board.path.c_str(), 0777), 0);
    write_file(board.file("quoxel.cfg"), config("2"));
    write_file(board.file("quoxel.dat"), two);
    // Only the MONO screen exists beforehand. The ANSI screen is still to be created, which the
    // open folder allows, so exactly one finding is expected.
    write_file(board.file("QUOTES.ASC"), "yesterday's mono");
    ASSERT_EQ(::chown(board.file("QUOTES.ASC").c_str(), c.owner, c.owner), 0);
    // The mode is judged together with the owner: 0644 lets its owner write, but the same mode on
    // root's file shuts the second user out. Root is not held back by 0444, so that case has no
    // finding.
    ASSERT_EQ(::chmod(board.file("QUOTES.ASC").c_str(), c.mode), 0);
    const std::vector<std::string> argv =
        c.runs_as == 0 ? std::vector<std::string>{QUOXEL_CHECK_BINARY}
                       : testing::as_user(c.runs_as, c.runs_as, {}, {QUOXEL_CHECK_BINARY});
    const testing::RunResult run =
        testing::run_program(argv, board.path, testing::without_preload(testing::frozen_clock_env()));
    if (c.finding) {
      EXPECT_EQ(run.exit_status, 1) << run.err;
      // The exact text keeps this finding apart from the one about a folder that is not writable,
      // and shows that nothing is said of the ANSI screen.
      EXPECT_EQ(run.out,
                "quoxel.cfg:3: the MONO screen QUOTES.ASC cannot be replaced: it is read-only to this account\n"
                "quoxel-check: 1 finding\n");
    } else {
      EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
      EXPECT_EQ(run.out, "quoxel-check: no findings\n");
    }
  }
}

}  // namespace
}  // namespace quoxel
