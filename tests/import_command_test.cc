// SPDX-License-Identifier: MIT
// quoxel-import end to end: a real fortune file that nobody here wrote, the
// conversions and fits, appending, the count, and failures that must leave
// the board's files as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::same_bytes;
using testing::write_file;

const char* const fortunes = "/usr/share/games/fortunes/fortunes";  // Debian's fortunes-min
const std::string board_config = "Cedar Hollow Exchange\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n";

testing::RunResult import_into(const ScratchDir& dir, std::vector<std::string> args,
                               const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> argv = prefix;
  argv.push_back(QUOXEL_IMPORT_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::run_program(argv, dir.path, testing::frozen_clock_env());
}

// Whitespace runs as single spaces, for finding a fitted line in its source.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

TEST(QuoxelImport, ARealFortuneFileMakesABoardThatChecksClean) {
  if (!testing::file_exists(fortunes)) GTEST_SKIP() << "fortunes-min is not installed";
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), board_config);
  const testing::RunResult imported = import_into(dir, {"--count", fortunes});
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_NE(imported.err.find("imported "), std::string::npos) << imported.err;

  const testing::RunResult check = testing::run_program({QUOXEL_CHECK_BINARY, "-C", dir.path}, "/", {});
  EXPECT_EQ(check.exit_status, 0) << check.out;
  EXPECT_EQ(check.out, "quoxel-check: no findings\n");

  const testing::RunResult run =
      testing::run_program(testing::quoxel_command(), dir.path, testing::frozen_clock_env());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::size_t at = run.out.find("Current Quote # ");
  ASSERT_NE(at, std::string::npos);
  const std::string key = run.out.substr(at + 16, run.out.find('\n', at) - at - 16);
  // The drawn entry's lines, from the quote file, are the source's words.
  std::istringstream quotes(read_file(dir.file("quoxel.dat")));
  std::string line;
  std::string line1;
  while (std::getline(quotes, line)) {
    if (line == key + "\r") {
      std::getline(quotes, line1);
      break;
    }
  }
  line1 = line1.substr(0, line1.size() - 1);
  ASSERT_FALSE(line1.empty()) << "no entry " << key;
  EXPECT_NE(squeezed(read_file(fortunes)).find(squeezed(line1)), std::string::npos) << line1;
  EXPECT_NE(run.out.find(line1), std::string::npos) << "the console shows the drawn saying";
}

TEST(QuoxelImport, ConvertsFitsAndReports) {
  ScratchDir dir;
  const std::string w73(73, 'w');
  write_file(dir.file("in.txt"),
             "Caf\xC3\xA9 au lait.\n%\n"
             "\xE2\x80\x9CQuoted,\xE2\x80\x9D she said \xE2\x80\x94 and left\xE2\x80\xA6\n%\n"
             "Smile \xE2\x98\xBA\n%\n"
             "tab\there\n%\n" +
                 w73 + " " + w73 + "\n%\n" + std::string(74, 'x') +
                 "\n%\n"
                 "Deep roots outlast the storm.\n\t\t-- Old saying\n%\n"
                 "Caf\xC3\xA9 au lait.\n");
  const testing::RunResult result = import_into(dir, {"in.txt"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string expected =
      "1:\r\nCaf\x82 au lait.\r\n\r\n\r\n"
      "2:\r\n\"Quoted,\" she said - and left...\r\n\r\n\r\n"
      "3:\r\ntab here\r\n\r\n\r\n"
      "4:\r\n" +
      w73 + "\r\n" + w73 + "\r\n\r\n" +
      "5:\r\nDeep roots outlast the storm.\r\n-- Old saying\r\n";
  EXPECT_TRUE(same_bytes(expected, read_file(dir.file("quoxel.dat"))));
  EXPECT_NE(result.err.find("in.txt:5: skipped: no code page 437 form for U+263A"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("in.txt:11: skipped: too long for two lines of 73"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("in.txt:16: skipped: duplicate of entry 1"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("imported 5 sayings as 1-5; skipped 3 (1 too long, 1 unmappable, 1 duplicate)"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find('?'), std::string::npos);
}

TEST(QuoxelImport, AppendKeepsTheOldBytesAndCountSetsLineFive) {
  ScratchDir dir;
  const std::string old_quotes = "Sayings of the board\r\n7:\r\nSeven  spaced\r\nline two \r\n";
  const std::string config = "Cedar \xC9 Exchange\r\nspare\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n7\r\n";
  write_file(dir.file("quoxel.dat"), old_quotes);
  write_file(dir.file("quoxel.cfg"), config);
  write_file(dir.file("new.txt"), "Seven  spaced\nline two\n\nA new one.\n");
  const testing::RunResult result = import_into(dir, {"--append", "--count", "--paragraphs", "new.txt"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.err.find("duplicate of entry 7"), std::string::npos) << result.err;
  EXPECT_TRUE(same_bytes(old_quotes + "\r\n8:\r\nA new one.\r\n\r\n", read_file(dir.file("quoxel.dat"))));
  EXPECT_TRUE(same_bytes("Cedar \xC9 Exchange\r\nspare\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n8\r\n",
                         read_file(dir.file("quoxel.cfg"))));

  // Nothing new: exit 1, and nothing written; a dry run writes nothing either.
  const testing::RunResult again = import_into(dir, {"--append", "--count", "--paragraphs", "new.txt"});
  EXPECT_EQ(again.exit_status, 1) << again.err;
  write_file(dir.file("more.txt"), "Another.\n");
  const std::string before = read_file(dir.file("quoxel.dat"));
  const testing::RunResult dry = import_into(dir, {"--append", "--dry-run", "more.txt"});
  EXPECT_EQ(dry.exit_status, 0) << dry.err;
  EXPECT_NE(dry.out.find("would write quoxel.dat"), std::string::npos) << dry.out;
  EXPECT_EQ(read_file(dir.file("quoxel.dat")), before);
}

TEST(QuoxelImport, UsageErrors) {
  ScratchDir dir;
  write_file(dir.file("in.txt"), "One.\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--width", "74", "in.txt"}, {"--width", "x", "in.txt"}, {"--bogus", "in.txt"}, {"absent.txt"}}) {
    SCOPED_TRACE(args.empty() ? "no file" : args.front());
    EXPECT_EQ(import_into(dir, args).exit_status, 2);
  }
  EXPECT_FALSE(testing::file_exists(dir.file("quoxel.dat")));
  EXPECT_EQ(import_into(dir, {"--version"}).exit_status, 0);
}

// A write that fails leaves both of the board's files as they were, and
// nothing beside them.
TEST(QuoxelImport, AFailedWriteLeavesTheBoardAsItWas) {
  const std::string old_quotes = "1:\r\nold\r\nsaying\r\n";
  struct Case {
    const char* name;
    bool read_only;
  } const cases[] = {{"a full disk", false}, {"a read-only folder and files", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("quoxel.dat"), old_quotes);
    write_file(dir.file("quoxel.cfg"), board_config);
    std::string sayings;
    for (int n = 0; n < 400; ++n) sayings += "A saying of some length, number " + std::to_string(n) + ".\n";
    write_file(dir.file("in.txt"), sayings);
    std::vector<std::string> prefix;
    std::vector<std::string> env = testing::frozen_clock_env();
    if (c.read_only) {
      if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
      for (const char* name : {"quoxel.dat", "quoxel.cfg", "in.txt"}) ::chmod(dir.file(name).c_str(), 0444);
      ::chmod(dir.path.c_str(), 0555);
    }
    std::vector<std::string> argv =
        c.read_only ? testing::as_user(65534, 65534, {}, {QUOXEL_IMPORT_BINARY, "--count", "in.txt"})
                    : std::vector<std::string>{"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=2000 \"$@\"", "sh",
                                               QUOXEL_IMPORT_BINARY, "--count", "in.txt"};
    if (c.read_only) env = testing::without_preload(env);
    const testing::RunResult result = testing::run_program(argv, dir.path, env);
    ::chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_NE(result.err.find("quoxel-import: cannot "), std::string::npos) << result.err;
    EXPECT_EQ(read_file(dir.file("quoxel.dat")), old_quotes);
    EXPECT_EQ(read_file(dir.file("quoxel.cfg")), board_config);
    EXPECT_EQ(testing::names_in(dir.path), (std::vector<std::string>{"in.txt", "quoxel.cfg", "quoxel.dat"}));
  }
}

}  // namespace
}  // namespace quoxel
