// SPDX-License-Identifier: MIT
// The built program end to end, with the clock frozen by faketime.
#include <gtest/gtest.h>

#include <set>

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
                    "nowhere/QUOTES.ASC"},
        // On Linux a name's bytes outside printable ASCII are written \xHH.
        FailureCase{"mono_folder_named_with_a_space_e_acute_and_cyrillic",
                    "b\r\nx\r\nCaf\xC3\xA9 Board/\xD0\x94\xD0\xB0/QUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n", cedar_quotes,
                    "quoxel: cannot open 'Caf\\xC3\\xA9 Board/\\xD0\\x94\\xD0\\xB0/QUOTES.ASC' for writing: No such file "
                    "or directory\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Under a service whose standard error is the journal, systemd names that
// stream in JOURNAL_STREAM, and the lines carry their priority for it
// (sd-daemon(3)): the failure at error, the notice at notice. The variable
// left over from a parent, naming another stream, or not set at all, marks
// nothing. The shell sets it from the stream the program is given.
struct JournalCase {
  const char* name;
  const char* journal_stream;  // shell words for JOURNAL_STREAM's value; "": unset
  const char* err;
};

void PrintTo(const JournalCase& c, std::ostream* out) { *out << c.name; }

class RunJournal : public ::testing::TestWithParam<JournalCase> {};

// Each case waits out the trap's five seconds, side by side.
TEST_P(RunJournal, MarksItsLinesWithTheirPriorityOnTheJournalOnly) {
  const JournalCase& c = GetParam();
  ScratchDir dir;
  const std::string script = std::string(*c.journal_stream ? "export JOURNAL_STREAM=" : "unset JOURNAL_STREAM") +
                             c.journal_stream + "; exec \"$0\" \"$@\"";
  std::vector<std::string> argv = {"sh", "-c", script};
  for (const std::string& word : testing::quoxel_command()) argv.push_back(word);
  argv.push_back("--node");
  std::vector<std::string> env = testing::frozen_clock_env();
  env.push_back("JOURNAL_STREAM=1:1");
  const testing::RunResult result = testing::run_program(argv, dir.path, env);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunJournal,
    ::testing::Values(
        JournalCase{"standard_error", "$(stat -L -c %d:%i /proc/self/fd/2)",
                    "<5>quoxel: arguments are ignored: '--node'\n"
                    "<3>quoxel: cannot open quoxel.cfg for reading: No such file or directory\n"},
        JournalCase{"standard_output", "$(stat -L -c %d:%i /proc/self/fd/1)",
                    "quoxel: arguments are ignored: '--node'\n"
                    "quoxel: cannot open quoxel.cfg for reading: No such file or directory\n"},
        JournalCase{"unset", "",
                    "quoxel: arguments are ignored: '--node'\n"
                    "quoxel: cannot open quoxel.cfg for reading: No such file or directory\n"}),
    [](const ::testing::TestParamInfo<JournalCase>& info) { return std::string(info.param.name); });

// The trap's reason is the last line on standard error, after every notice
// of the run, so that the last line a log keeps says why the run failed.
// The trap's wait runs fast.
TEST(Run, TheTrapsReasonComesAfterTheNotices) {
  const std::string ignored = "quoxel: arguments are ignored: '3'";
  const std::string lf_alone = "quoxel: quoxel.cfg: its lines end in LF alone";
  const struct {
    const char* name;
    const char* config;  // nullptr: no quoxel.cfg
    std::vector<std::string> notices;  // the start of each line before the reason
    std::string reason;
  } cases[] = {
      {"an ignored argument", nullptr, {ignored},
       "quoxel: cannot open quoxel.cfg for reading: No such file or directory"},
      {"an ignored argument and a configuration with LF alone", "Cedar\n\nQUOTES.ASC\nQUOTES.ANS\n1\n",
       {ignored, lf_alone}, "quoxel: cannot read line 2 of quoxel.cfg: no more lines (end of data)"},
  };
  std::vector<std::string> env = testing::frozen_clock_env();
  for (std::string& word : env) {
    if (word.starts_with("LD_PRELOAD=")) word = std::string("LD_PRELOAD=") + QUOXEL_FAULT_SHIM + ":" + QUOXEL_FAKETIME_LIB;
  }
  env.push_back("QUOXEL_FAULT_FAST_CLOCK=1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.config) write_file(dir.file("quoxel.cfg"), c.config);
    write_file(dir.file("quoxel.dat"), cedar_quotes);
    std::vector<std::string> argv = testing::quoxel_command();
    argv.push_back("3");
    const testing::RunResult result = testing::run_program(argv, dir.path, env);
    EXPECT_EQ(result.exit_status, 1);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < result.err.size();) {
      const std::size_t end = result.err.find('\n', at);
      lines.push_back(result.err.substr(at, end - at));
      at = end == std::string::npos ? result.err.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), c.notices.size() + 1) << result.err;
    for (std::size_t i = 0; i < c.notices.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with(c.notices[i])) << lines[i];
    }
    EXPECT_EQ(lines.back(), c.reason);
  }
}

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

// The answer to --help or --version is the product of that call: one that
// cannot be written (a full disk) fails with the reason, as in the
// companions, and still touches no screen.
TEST(Run, HelpAndVersionThatCannotBeWrittenFail) {
  for (const char* word : {"--help", "-V"}) {
    SCOPED_TRACE(word);
    ScratchDir dir;
    write_file(dir.file("quoxel.cfg"), cedar_config);
    write_file(dir.file("quoxel.dat"), cedar_quotes);
    std::vector<std::string> command = testing::quoxel_command();
    command.push_back(word);
    const testing::RunResult result =
        testing::run_program(testing::output_to_full_disk(command), dir.path, testing::frozen_clock_env());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "quoxel: cannot write standard output: No space left on device\n");
    EXPECT_FALSE(testing::file_exists(dir.file("QUOTES.ASC")));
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

namespace quoxel {
namespace {

// A board of many entries, "saying N" / "line two of N", so that a change
// of seed shows as another quote number.
void write_large_board(const ScratchDir& dir) {
  std::string quotes;
  for (int number = 1; number <= 1000; ++number) {
    const std::string n = std::to_string(number);
    quotes += n + ":\r\nsaying " + n + "\r\nline two of " + n + "\r\n";
  }
  write_file(dir.file("quoxel.cfg"), "Cedar Hollow Exchange\r\nspare line\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1000\r\n");
  write_file(dir.file("quoxel.dat"), quotes);
}

struct DrawnRun {
  std::string number;  // as the picture shows it; empty when none was shown
  std::string mono_screen;
};

// Runs on the large board with the clock frozen at the local time timestamp
// of time zone zone.
DrawnRun run_at(const std::string& zone, const std::string& timestamp) {
  ScratchDir dir;
  write_large_board(dir);
  std::vector<std::string> env = testing::frozen_clock_env(timestamp);
  std::erase_if(env, [](const std::string& entry) { return entry.starts_with("TZ="); });
  env.push_back("TZ=" + zone);
  const testing::RunResult result = testing::run_program(testing::quoxel_command(), dir.path, env);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  DrawnRun run;
  const std::string label = "Current Quote # ";
  const std::size_t at = result.out.find(label);
  if (at != std::string::npos) {
    const std::size_t from = at + label.size();
    run.number = result.out.substr(from, result.out.find(':', from) - from);
  }
  run.mono_screen = read_file(dir.file("QUOTES.ASC"));
  return run;
}

// Near midnight a zone far from UTC is on another date than UTC. The
// screens carry the local date, and the draw takes the local date and time
// of day: the same local moment in UTC draws the same quote.
TEST(Run, DateAndDrawFollowTheLocalTimeZone) {
  const struct {
    const char* zone;
    const char* local_time;
    const char* date_line;  // UTC is a day away from it
  } cases[] = {
      {"Pacific/Kiritimati", "1995-03-06 00:30:00", "March 06, 1995"},  // UTC+14: 5 March, 10:30 UTC
      {"America/Adak", "1995-03-05 23:30:00", "March 05, 1995"},        // UTC-10: 6 March, 09:30 UTC
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    const DrawnRun local = run_at(c.zone, c.local_time);
    const DrawnRun same_moment_in_utc = run_at("UTC0", c.local_time);
    ASSERT_FALSE(local.number.empty());
    EXPECT_EQ(local.number, same_moment_in_utc.number);
    const std::string& n = local.number;
    EXPECT_TRUE(same_bytes(
        testing::expected_mono_screen({"Cedar Hollow Exchange", c.date_line, "saying " + n, "line two of " + n}),
        local.mono_screen));
  }
}

// The clock is read to the hundredth of a second, and the hundredths reach
// the draw: runs within one tenth of a second draw more than one quote.
TEST(Run, TheHundredthsOfTheClockChangeTheDraw) {
  std::set<std::string> numbers;
  for (const char* hundredths : {"00", "01", "02", "03", "04"}) {
    numbers.insert(run_at("UTC0", std::string("1995-03-05 12:00:00.") + hundredths).number);
  }
  EXPECT_GT(numbers.size(), 1u);
}

}  // namespace
}  // namespace quoxel
