// SPDX-License-Identifier: MIT
// The built program end to end, with the clock frozen by faketime.
#include <gtest/gtest.h>

#include "expected_screens.h"
#include "test_support.h"
#include "version.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::same_bytes;
using testing::write_file;

const char* const cedar_config =
    "Cedar Hollow Exchange\r\nspare line\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n";
const char* const cedar_quotes =
    "Sayings for the board\r\n1:\r\nSlow water\r\nstill fills the well.\r\n  2:\r\n   Deep roots  \r\n"
    "outlast the storm.\r\n2:\r\nSecond entry two,\r\nline two.\r\n3:\r\n";

testing::RunResult run_quoxel_in(const ScratchDir& dir) {
  return testing::run_program(testing::quoxel_command(), dir.path, testing::frozen_clock_env());
}

TEST(Run, WritesBothWorkedExampleScreens) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), cedar_config);
  write_file(dir.file("quoxel.dat"), cedar_quotes);
  const testing::RunResult result = run_quoxel_in(dir);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(same_bytes(testing::expected_mono_screen(testing::cedar_hollow()), read_file(dir.file("QUOTES.ASC"))));
  EXPECT_TRUE(same_bytes(testing::expected_ansi_screen(testing::cedar_hollow()), read_file(dir.file("QUOTES.ANS"))));
  EXPECT_EQ(read_file(dir.file("quoxel.cfg")), cedar_config);
  EXPECT_EQ(read_file(dir.file("quoxel.dat")), cedar_quotes);
}

TEST(Run, WithoutATerminalPrintsThePictureAsPlainText) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), cedar_config);
  write_file(dir.file("quoxel.dat"), "1:\r\n\x1b[2J bell\x07 \xC9\xCD\xBB\r\nsecond\r\n");
  const testing::RunResult result = run_quoxel_in(dir);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << testing::visible(result.out);
  const std::string expected_end =
      "  Current Quote # 1:\n"
      "\n"
      "   ←[2J bell• ╔═╗\n"
      "   second\n"
      "\n\n\n"
      "                               Creating MONO screen.\n"
      "                               Creating ANSI screen.\n";
  ASSERT_GE(result.out.size(), expected_end.size());
  EXPECT_EQ(result.out.substr(result.out.size() - expected_end.size()), expected_end) << result.out;
}

struct FailureCase {
  const char* name;
  const char* config;  // nullptr: no quoxel.cfg
  const char* quotes;  // nullptr: no quoxel.dat
  const char* reason;  // part of the line on standard error
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class RunFailure : public ::testing::TestWithParam<FailureCase> {};

// Each case waits out the trap's five seconds; as separate tests they run
// side by side.
TEST_P(RunFailure, EndsInTheTrapAndLeavesEarlierScreensAlone) {
  const FailureCase& c = GetParam();
  ScratchDir dir;
  if (c.config) write_file(dir.file("quoxel.cfg"), c.config);
  if (c.quotes) write_file(dir.file("quoxel.dat"), c.quotes);
  write_file(dir.file("QUOTES.ASC"), "yesterday's mono");
  write_file(dir.file("QUOTES.ANS"), "yesterday's ansi");
  const testing::RunResult result = run_quoxel_in(dir);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("ERROR: Exiting Quoxel."), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Creating"), std::string::npos) << result.out;
  EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "yesterday's mono");
  EXPECT_EQ(read_file(dir.file("QUOTES.ANS")), "yesterday's ansi");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunFailure,
    ::testing::Values(
        FailureCase{"no_configuration", nullptr, cedar_quotes,
                    "quoxel: cannot open quoxel.cfg for reading: No such file or directory"},
        FailureCase{"four_lines", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n", cedar_quotes, "line 5 of quoxel.cfg"},
        FailureCase{"count_out_of_range", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n40000\r\n", cedar_quotes, "40000"},
        FailureCase{"key_on_the_last_line", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n", "x\r\n1:\r\n",
                    "line 3 of quoxel.dat"},
        FailureCase{"no_quote_file", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n", nullptr, "quoxel.dat"},
        FailureCase{"mono_path_unopenable", "b\r\nx\r\nnowhere/QUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n", cedar_quotes,
                    "nowhere/QUOTES.ASC"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(Run, AnsiPathUnopenableLeavesTheMonoScreenComplete) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), "Cedar Hollow Exchange\r\n\r\nQUOTES.ASC\r\nnowhere/QUOTES.ANS\r\n0\r\n");
  write_file(dir.file("quoxel.dat"), cedar_quotes);
  const testing::RunResult result = run_quoxel_in(dir);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(same_bytes(testing::expected_mono_screen(testing::cedar_hollow()), read_file(dir.file("QUOTES.ASC"))));
}

}  // namespace
}  // namespace quoxel

namespace quoxel {
namespace {

// -h, --help, -V and --version alone answer at once and touch nothing, even
// in a board's folder; any other argument is ignored, as it always was (a
// host may pass a node number), and named once on standard error, quoted.
TEST(Run, HelpAndVersionAloneTouchNothing) {
  const struct {
    std::vector<std::string> args;
    const char* out_starts;  // nullptr: a real run
    std::string err;
  } cases[] = {
      {{"--help"}, "Usage: quoxel\n", ""},
      {{"-h"}, "Usage: quoxel\n", ""},
      {{"--version"}, "quoxel " QUOXEL_VERSION "\n", ""},
      {{"-V"}, "quoxel " QUOXEL_VERSION "\n", ""},
      {{}, nullptr, ""},
      {{"--verison"}, nullptr, "quoxel: arguments are ignored: '--verison'\n"},
      {{"3"}, nullptr, "quoxel: arguments are ignored: '3'\n"},
      {{"--help", "--version"}, nullptr, "quoxel: arguments are ignored: '--help' '--version'\n"},
      {{"-hV"}, nullptr, "quoxel: arguments are ignored: '-hV'\n"},
      {{"", "it's", "\x1b]0;x\a"}, nullptr, "quoxel: arguments are ignored: '' 'it\\'s' '\\x1B]0;x\\x07'\n"},
  };
  for (const auto& c : cases) {
    std::string name = "args:";
    for (const std::string& arg : c.args) name += " [" + arg + "]";
    SCOPED_TRACE(name);
    ScratchDir dir;
    write_file(dir.file("quoxel.cfg"), cedar_config);
    write_file(dir.file("quoxel.dat"), cedar_quotes);
    write_file(dir.file("QUOTES.ASC"), "yesterday's mono");
    std::vector<std::string> argv = testing::quoxel_command();
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const testing::RunResult result = testing::run_program(argv, dir.path, testing::frozen_clock_env());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, c.err);
    if (c.out_starts) {
      EXPECT_TRUE(result.out.starts_with(c.out_starts)) << result.out;
      EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "yesterday's mono");
      EXPECT_FALSE(testing::file_exists(dir.file("QUOTES.ANS")));
    } else {
      EXPECT_TRUE(same_bytes(testing::expected_mono_screen(testing::cedar_hollow()), read_file(dir.file("QUOTES.ASC"))));
    }
  }
}

// A file saved with LF line ends reads as one line, as the line rules want;
// one line on standard error says why, and names the checker.
TEST(Run, FilesWithoutACrGetAHint) {
  const struct {
    const char* name;
    std::string config;
    std::string quotes;
    int exit_status;
    std::vector<std::string> hinted;
  } cases[] = {
      {"LF-only quote file", cedar_config, "1:\nSlow water\nstill fills the well.\n", 0, {"quoxel.dat"}},
      {"LF-only configuration", "Cedar\n\nQUOTES.ASC\nQUOTES.ANS\n1\n", cedar_quotes, 1, {"quoxel.cfg"}},
      {"CR LF throughout", cedar_config, cedar_quotes, 0, {}},
      {"no line end at all", cedar_config, "a saying with no line end", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("quoxel.cfg"), c.config);
    write_file(dir.file("quoxel.dat"), c.quotes);
    const testing::RunResult result = run_quoxel_in(dir);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    std::vector<std::string> hinted;
    for (const char* name : {"quoxel.cfg", "quoxel.dat"}) {
      const std::string hint = std::string("quoxel: ") + name + ": its lines end in LF alone";
      if (result.err.find(hint) != std::string::npos) hinted.push_back(name);
    }
    EXPECT_EQ(hinted, c.hinted) << result.err;
    if (!c.hinted.empty()) {
      EXPECT_NE(result.err.find("quoxel-check"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quoxel
