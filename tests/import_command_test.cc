// SPDX-License-Identifier: MIT
// quoxel-import end to end: a real fortune file that nobody here wrote, the
// conversions and fits, appending, the count, and failures that must leave
// the board's files as they were.
#include <gtest/gtest.h>

#include <iconv.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "test_support.h"

namespace quoxel {
namespace {

using testing::FaultCall;
using testing::ScratchDir;
using testing::read_calls;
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
  const testing::RunResult result = import_into(dir, {"--verbose", "in.txt"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string expected =
      "1:\r\nCaf\x82 au lait.\r\n\r\n\r\n"
      "2:\r\n\"Quoted,\" she said - and left...\r\n\r\n\r\n"
      "3:\r\ntab here\r\n\r\n\r\n"
      "4:\r\n" +
      w73 + "\r\n" + w73 + "\r\n\r\n" +
      "5:\r\nDeep roots outlast the storm.\r\n-- Old saying\r\n";
  EXPECT_TRUE(same_bytes(expected, read_file(dir.file("quoxel.dat"))));
  EXPECT_NE(result.err.find("in.txt:5: skipped: U+263A '\xE2\x98\xBA' has no code page 437 form; no DOS code page "
                            "has every character of it"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("in.txt:11: skipped: too long for two lines of 73"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("in.txt:16: skipped: duplicate of entry 1"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(
                "imported 5 sayings as 1-5; skipped 3 (1 too long, 1 no form in code page 437, 1 duplicate)"),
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
  const testing::RunResult result = import_into(dir, {"--append", "--count", "--paragraphs", "-v", "new.txt"});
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

// The sanitizers' settings pass on to the program under test.
void keep_sanitizer_options(std::vector<std::string>& env) {
  for (std::string& option : testing::sanitizer_options()) env.push_back(std::move(option));
}

constexpr int host_uid = 2001;    // owns the board's files in a shared folder
constexpr int sysop_uid = 2002;   // imports into it
constexpr int board_gid = 2000;

// A board and an import into it, with what both files must hold after it.
struct Board {
  const char* name;
  std::vector<std::string> args;
  std::string old_quotes;
  std::string old_config;
  std::string new_quotes;  // from the documented entry layout
  std::string new_config;
  bool hard_link = false;  // quoxel.dat has a second name, other.dat
  bool shared = false;     // the host's quoxel.dat in a setgid folder, imported by the sysop
  bool in_place = false;   // the notice that quoxel.dat was written in place is due
  bool no_quote_file = false;  // there is no quoxel.dat before the import
};

const std::string two_sayings = "First new.\nSecond new.\n";
const std::string old_entry = "1:\r\nold\r\nsaying\r\n";
const std::string two_entries_after_old =
    old_entry + "\r\n2:\r\nFirst new.\r\n\r\n\r\n3:\r\nSecond new.\r\n\r\n";
const std::string config_lines = "Cedar Hollow Exchange\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n";
const std::string two_fresh_entries = "1:\r\nFirst new.\r\n\r\n\r\n2:\r\nSecond new.\r\n\r\n";
// Longer than the two new entries: written in place, it must be cut.
const std::string long_old_entry =
    "1:\r\nAn old saying, longer than both new ones put together\r\nby an author who wrote at length\r\n";

std::vector<Board> boards() {
  return {
      {"append, the count grows", {"--append", "--count", "in.txt"}, old_entry, config_lines + "1\r\n",
       two_entries_after_old, config_lines + "3\r\n"},
      {"a fresh quote file, the count shrinks", {"--count", "in.txt"}, old_entry, config_lines + "9\r\n",
       "1:\r\nFirst new.\r\n\r\n\r\n2:\r\nSecond new.\r\n\r\n", config_lines + "2\r\n"},
      {"a hard-linked quote file", {"--append", "--count", "in.txt"}, old_entry, config_lines + "1\r\n",
       two_entries_after_old, config_lines + "3\r\n", true, false, true},
      {"the host's quote file in a shared folder", {"--append", "--count", "in.txt"}, old_entry,
       config_lines + "1\r\n", two_entries_after_old, config_lines + "3\r\n", false, true, true},
      {"the host's quote file replaced whole", {"--count", "in.txt"}, old_entry, config_lines + "9\r\n",
       "1:\r\nFirst new.\r\n\r\n\r\n2:\r\nSecond new.\r\n\r\n", config_lines + "2\r\n", false, true, true},
      {"a hard-linked quote file rewritten shorter, the count shrinks", {"--count", "in.txt"}, long_old_entry,
       config_lines + "9\r\n", two_fresh_entries, config_lines + "2\r\n", true, false, true},
      {"no quote file yet, the count grows", {"--count", "in.txt"}, "", config_lines + "1\r\n", two_fresh_entries,
       config_lines + "2\r\n", false, false, false, true},
  };
}

void lay_out(const ScratchDir& dir, const Board& board) {
  if (!board.no_quote_file) write_file(dir.file("quoxel.dat"), board.old_quotes);
  write_file(dir.file("quoxel.cfg"), board.old_config);
  write_file(dir.file("in.txt"), two_sayings);
  if (board.hard_link) ::link(dir.file("quoxel.dat").c_str(), dir.file("other.dat").c_str());
  if (board.shared) {
    ::chown(dir.path.c_str(), 0, board_gid);
    ::chmod(dir.path.c_str(), 02775);
    ::chown(dir.file("quoxel.dat").c_str(), host_uid, board_gid);
    ::chmod(dir.file("quoxel.dat").c_str(), 0664);
    for (const char* name : {"quoxel.cfg", "in.txt"}) ::chown(dir.file(name).c_str(), sysop_uid, board_gid);
  }
}

// Runs the import on the board, with the fault library logging its calls
// (and failing one, given fault); the sysop runs it in a shared folder.
testing::RunResult import_logged(const ScratchDir& dir, const Board& board, const std::string& log,
                                 const std::string& fault = "") {
  std::vector<std::string> argv;
  std::string binary = QUOXEL_IMPORT_BINARY;
  std::string shim = QUOXEL_FAULT_SHIM;
  if (board.shared) {
    binary = testing::shared_copy(binary);
    shim = testing::shared_copy(shim);
    argv = {"setpriv", "--reuid=" + std::to_string(sysop_uid), "--regid=" + std::to_string(board_gid),
            "--groups=" + std::to_string(board_gid)};
  }
  argv.insert(argv.end(), {"env", "LD_PRELOAD=" + shim, "QUOXEL_FAULT_LOG=" + log});
  if (!fault.empty()) argv.push_back("QUOXEL_FAULT=" + fault);
  argv.push_back(binary);
  argv.insert(argv.end(), board.args.begin(), board.args.end());
  std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  keep_sanitizer_options(env);
  return testing::run_program(argv, dir.path, env);
}

// Every call of the run that can fail is made to fail in turn: each run
// then either leaves both files byte for byte as they were, with nothing
// beside them, or writes both whole. A run killed between the two puts
// finds the same rule in the order test below.
// One board a test, so that each stays short under an emulator on a small
// machine.
class EveryFailingCall : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EveryFailingCall, LeavesBothFilesAsTheyWere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a second user and files of other owners";
  {
    const Board board = boards()[GetParam()];
    SCOPED_TRACE(board.name);
    ScratchDir logs;
    ::chmod(logs.path.c_str(), 0777);
    std::map<std::string, int> calls;
    {
      ScratchDir dir;
      lay_out(dir, board);
      const testing::RunResult clean = import_logged(dir, board, logs.file("clean"));
      ASSERT_EQ(clean.exit_status, 0) << clean.err;
      EXPECT_TRUE(same_bytes(board.new_quotes, read_file(dir.file("quoxel.dat"))));
      EXPECT_TRUE(same_bytes(board.new_config, read_file(dir.file("quoxel.cfg"))));
      EXPECT_EQ(clean.err.find("quoxel.dat: written in place") != std::string::npos, board.in_place) << clean.err;
      if (board.hard_link) {
        EXPECT_EQ(read_file(dir.file("other.dat")), board.new_quotes);
      }
      if (board.shared) {
        struct stat info {};
        ::stat(dir.file("quoxel.dat").c_str(), &info);
        EXPECT_EQ(info.st_uid, static_cast<uid_t>(host_uid)) << "the host keeps its file";
      }
      for (const FaultCall& call : read_calls(logs.file("clean"))) ++calls[call.call];
    }
    for (const char* kind : {"open", "write", "fsync", "close", "rename", "linkat"}) {
      for (int nth = 1; nth <= calls[kind]; ++nth) {
        const std::string fault =
            std::string(kind) + ":" + std::to_string(nth) + (kind == std::string("write") ? ":ENOSPC" : ":EIO");
        SCOPED_TRACE(fault);
        ScratchDir dir;
        lay_out(dir, board);
        const std::vector<std::string> names = testing::names_in(dir.path);
        const testing::RunResult run = import_logged(dir, board, logs.file(fault), fault);
        ASSERT_NE(run.exit_status, -1) << "ended by signal " << run.signal;
        if (run.exit_status == 0) {
          EXPECT_EQ(read_file(dir.file("quoxel.dat")), board.new_quotes);
          EXPECT_EQ(read_file(dir.file("quoxel.cfg")), board.new_config);
        } else {
          EXPECT_EQ(run.exit_status, 2) << run.err;
          EXPECT_NE(run.err.find("quoxel-import: cannot "), std::string::npos) << run.err;
          // A new quote file's name goes with the undo: the old state alone is left.
          EXPECT_EQ(testing::file_exists(dir.file("quoxel.dat")), !board.no_quote_file) << run.err;
          if (!board.no_quote_file) {
            EXPECT_TRUE(same_bytes(board.old_quotes, read_file(dir.file("quoxel.dat")))) << run.err;
          }
          EXPECT_TRUE(same_bytes(board.old_config, read_file(dir.file("quoxel.cfg")))) << run.err;
        }
        if (board.hard_link) {
          EXPECT_EQ(read_file(dir.file("other.dat")), read_file(dir.file("quoxel.dat")));
        }
        std::vector<std::string> expected = names;
        if (run.exit_status == 0 && board.no_quote_file) {
          expected.push_back("quoxel.dat");
          std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(testing::names_in(dir.path), expected) << run.err;
      }
    }
  }
}

// The test's name for a board: its description in letters, digits and "_".
std::string board_test_name(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (const char c : std::string(boards()[info.param].name)) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(QuoxelImport, EveryFailingCall, ::testing::Range<std::size_t>(0, boards().size()),
                         board_test_name);

// Failures that come before anything is written: the sysop may not write
// quoxel.cfg; a disk too full for the new quote file, replaced or in place.
TEST(QuoxelImport, WhatCannotBeWrittenIsFoundBeforeAnythingIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a second user and files of other owners";
  struct Case {
    const char* name;
    std::size_t board;      // of boards()
    bool read_only_config;
    long file_size_limit;   // bytes; 0: none
    const char* message;
  } const cases[] = {
      {"a read-only quoxel.cfg in a shared folder", 3, true, 0, "cannot open quoxel.cfg for writing"},
      {"a nearly full disk, replaced", 0, false, 55, "cannot write the new quoxel.dat"},
      {"a nearly full disk, hard-linked", 2, false, 55, "cannot write quoxel.dat"},
      {"a nearly full disk, in place in a shared folder", 3, false, 55, "cannot write quoxel.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board = boards()[c.board];
    ScratchDir dir;
    ScratchDir logs;
    ::chmod(logs.path.c_str(), 0777);
    lay_out(dir, board);
    if (c.read_only_config) ::chmod(dir.file("quoxel.cfg").c_str(), 0444);
    if (c.file_size_limit > 0) {
      // Room for the old quote file, not for the new one.
      ASSERT_LT(board.old_quotes.size(), static_cast<std::size_t>(c.file_size_limit));
      board.args.insert(board.args.begin(), {"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=" +
                                                              std::to_string(c.file_size_limit) + " \"$@\"", "sh"});
    }
    // The limit goes between the fault library and the program.
    if (c.file_size_limit > 0) {
      std::vector<std::string> inner(board.args.begin() + 4, board.args.end());
      board.args.resize(4);
      board.args.push_back(board.shared ? testing::shared_copy(QUOXEL_IMPORT_BINARY) : QUOXEL_IMPORT_BINARY);
      board.args.insert(board.args.end(), inner.begin(), inner.end());
    }
    const std::vector<std::string> names = testing::names_in(dir.path);
    std::vector<std::string> argv;
    if (board.shared) {
      argv = {"setpriv", "--reuid=" + std::to_string(sysop_uid), "--regid=" + std::to_string(board_gid),
              "--groups=" + std::to_string(board_gid)};
    }
    if (c.file_size_limit == 0) {
      argv.push_back(board.shared ? testing::shared_copy(QUOXEL_IMPORT_BINARY) : QUOXEL_IMPORT_BINARY);
    }
    argv.insert(argv.end(), board.args.begin(), board.args.end());
    std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    keep_sanitizer_options(env);
    const testing::RunResult run = testing::run_program(argv, dir.path, env);
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("written in place"), std::string::npos) << "nothing was: " << run.err;
    EXPECT_TRUE(same_bytes(board.old_quotes, read_file(dir.file("quoxel.dat"))));
    EXPECT_TRUE(same_bytes(board.old_config, read_file(dir.file("quoxel.cfg"))));
    EXPECT_EQ(testing::names_in(dir.path), names);
  }
}

// Both new files are on the disk before either is renamed; a growing
// count waits for its entries and a shrinking one goes first, so that a
// run killed between the renames leaves a board whose draws all find an
// entry; the folder is synced after both renames.
TEST(QuoxelImport, RenamesComeInTheOrderThatKeepsEveryDrawAnswered) {
  const struct {
    std::size_t board;
    std::vector<std::string> order;
  } cases[] = {{0, {"quoxel.dat", "quoxel.cfg"}}, {1, {"quoxel.cfg", "quoxel.dat"}}};
  for (const auto& c : cases) {
    const Board board = boards()[c.board];
    SCOPED_TRACE(board.name);
    ScratchDir dir;
    ScratchDir logs;
    lay_out(dir, board);
    const testing::RunResult run = import_logged(dir, board, logs.file("calls"));
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<FaultCall> calls = read_calls(logs.file("calls"));
    // Each temporary's descriptor, by the name it was linked to.
    std::map<std::string, std::string> descriptor_of;
    std::vector<std::string> renamed;
    std::size_t first_rename = calls.size();
    std::size_t last_rename = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const FaultCall& call = calls[i];
      const std::size_t space = call.detail.find(' ');
      if (call.call == "linkat" && call.detail.starts_with("/proc/self/fd/")) {
        descriptor_of[call.detail.substr(space + 1)] = call.detail.substr(14, space - 14);
      }
      if (call.call == "rename") {
        const std::string from = call.detail.substr(0, space);
        const std::string to = call.detail.substr(space + 1);
        renamed.push_back(to.substr(to.rfind('/') + 1));
        first_rename = std::min(first_rename, i);
        last_rename = i;
        ASSERT_TRUE(descriptor_of.count(from)) << from;
        bool synced = false;
        for (std::size_t k = 0; k < i; ++k) {
          synced = synced ||
                   (calls[k].call == "fsync" && calls[k].result == "0" && calls[k].detail == descriptor_of[from]);
        }
        EXPECT_TRUE(synced) << to << " was not on the disk before it was renamed";
      }
    }
    EXPECT_EQ(renamed, c.order);
    // Both were synced before the first rename.
    for (const auto& [name, fd] : descriptor_of) {
      bool before = false;
      for (std::size_t k = 0; k < first_rename; ++k) {
        before = before || (calls[k].call == "fsync" && calls[k].detail == fd);
      }
      EXPECT_TRUE(before) << name;
    }
    // The folder: its descriptor synced after the last rename.
    bool folder_synced = false;
    for (std::size_t k = 0; k < calls.size(); ++k) {
      if (calls[k].call != "open" || (calls[k].detail != "." && calls[k].detail != dir.path)) continue;
      for (std::size_t j = std::max(k, last_rename) + 1; j < calls.size(); ++j) {
        folder_synced = folder_synced || (calls[j].call == "fsync" && calls[j].result == "0" &&
                                          calls[j].detail == calls[k].result);
      }
    }
    EXPECT_TRUE(folder_synced) << "no sync of the folder after the renames";
  }
}

// PATH and the sanitizers' settings, for a program started with the fault
// library or by a shell.
std::vector<std::string> plain_env() {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  keep_sanitizer_options(env);
  return env;
}

bool have_strace() { return ::access("/usr/bin/strace", X_OK) == 0; }

// Under an emulator strace would see the emulator's calls, not the
// program's: the by-hand runs and the native build hold those tests.
bool traceable() { return have_strace() && std::string(QUOXEL_TEST_EMULATOR).empty(); }

// The environment of a traced program: LeakSanitizer cannot run under
// ptrace (the leak check has its own runs).
std::vector<std::string> traced_env() {
  std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  for (std::string& option : testing::sanitizer_options()) {
    if (option.starts_with("ASAN_OPTIONS=")) option += ":detect_leaks=0";
    env.push_back(std::move(option));
  }
  return env;
}

// The import's argv for the board, as the sysop in a shared folder, behind
// prefix (strace).
std::vector<std::string> import_argv(const Board& board, const std::vector<std::string>& prefix,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> argv = prefix;
  if (board.shared) {
    argv.insert(argv.end(), {"setpriv", "--reuid=" + std::to_string(sysop_uid), "--regid=" + std::to_string(board_gid),
                             "--groups=" + std::to_string(board_gid), testing::shared_copy(QUOXEL_IMPORT_BINARY)});
  } else {
    argv.push_back(QUOXEL_IMPORT_BINARY);
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Only a quote file that is not there is missing: any other failure to look
// at it fails an append, with both files as they were, never a fresh
// numbering from 1 over the board.
TEST(QuoxelImport, AFailedLookAtTheQuoteFileFailsAnAppend) {
  if (!traceable()) GTEST_SKIP() << "strace is not installed (scripts/install-deps test installs it), or an emulator runs the program";
  for (const char* error : {"EIO", "ESTALE", "EACCES", "ENOTDIR"}) {
    SCOPED_TRACE(error);
    ScratchDir dir;
    const Board board = boards()[0];
    lay_out(dir, board);
    const std::string stats = "stat,lstat,newfstatat,statx";
    const testing::RunResult run = testing::run_program(
        import_argv(board,
                    {"strace", "-qq", "-o", "/dev/null", "-P", "quoxel.dat", "-e", "trace=" + stats, "-e",
                     "inject=" + stats + ":error=" + error + ":when=1"},
                    board.args),
        dir.path, traced_env());
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_NE(run.err.find("quoxel-import: cannot look at quoxel.dat: "), std::string::npos) << run.err;
    EXPECT_TRUE(same_bytes(board.old_quotes, read_file(dir.file("quoxel.dat"))));
    EXPECT_TRUE(same_bytes(board.old_config, read_file(dir.file("quoxel.cfg"))));
    EXPECT_EQ(testing::names_in(dir.path), (std::vector<std::string>{"in.txt", "quoxel.cfg", "quoxel.dat"}));
  }
}

// Another writer changes the quote file while the import reads it, or
// between the read and the commit: the import fails before anything goes
// in place, so no saying is numbered after bytes that are not the kept
// ones. The fault library resizes the file just before one of the
// import's opens of it: the last is the copy of its old bytes, the one
// before it the open for writing.
TEST(QuoxelImport, AQuoteFileChangedUnderTheImportFailsIt) {
  const struct {
    const char* name;
    std::size_t board;
    const char* file;   // the one that changes
    int from_last;      // the open before which it changes: 0 the last
    long size_change;   // bytes
  } cases[] = {
      {"cut while its old bytes are copied", 0, "quoxel.dat", 0, -5},
      {"grown between the read and the commit", 0, "quoxel.dat", 1, 40},
      {"cut before the commit, in place", 2, "quoxel.dat", 1, -5},
      {"grown before the commit, in place", 2, "quoxel.dat", 1, 40},
      // Its last open is the one for writing.
      {"quoxel.cfg changed between the read and the commit", 0, "quoxel.cfg", 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Board board = boards()[c.board];
    ScratchDir logs;
    int opens = 0;
    {
      ScratchDir dir;
      lay_out(dir, board);
      ASSERT_EQ(import_logged(dir, board, logs.file("clean")).exit_status, 0);
      for (const FaultCall& call : read_calls(logs.file("clean"))) {
        opens += call.call == "open" && call.result != "-1" && call.detail.ends_with(c.file);
      }
    }
    ScratchDir dir;
    lay_out(dir, board);
    const bool quotes = std::string(c.file) == "quoxel.dat";
    const std::string& old_bytes = quotes ? board.old_quotes : board.old_config;
    const long size = static_cast<long>(old_bytes.size()) + c.size_change;
    const testing::RunResult run = testing::run_program(
        {"env", "LD_PRELOAD=" QUOXEL_FAULT_SHIM,
         "QUOXEL_FAULT_RESIZE=" + std::to_string(opens - c.from_last) + ":" + std::to_string(size) + ":" +
             dir.file(c.file),
         QUOXEL_IMPORT_BINARY, "--append", "--count", "in.txt"},
        dir.path, plain_env());
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_NE(run.err.find("changed"), std::string::npos) << run.err;
    // As the other writer left it, with nothing after it.
    std::string resized = old_bytes;
    resized.resize(static_cast<std::size_t>(size), '\0');
    EXPECT_TRUE(same_bytes(resized, read_file(dir.file(c.file))));
    EXPECT_TRUE(same_bytes(quotes ? board.old_config : board.old_quotes,
                           read_file(dir.file(quotes ? "quoxel.cfg" : "quoxel.dat"))));
    std::vector<std::string> names = {"in.txt", "quoxel.cfg", "quoxel.dat"};
    if (board.hard_link) names.insert(names.begin() + 1, "other.dat");
    EXPECT_EQ(testing::names_in(dir.path), names);
  }
}

// Appends at the edges: the last number a board draws, a quote file whose
// last line ends in a bare CR (a line end by the reading rules: the blank
// line between entries follows it at once), a dry run's sizes with the old
// file counted, and the listed examples of a reason, exactly as many as
// promised. Every expected byte comes from the documented entry layout.
TEST(QuoxelImport, AppendsAtTheEdges) {
  std::string too_long_sayings;
  for (int n = 0; n < 25; ++n) too_long_sayings += "A saying far too long for a width of five, number " + std::to_string(n) + ".\n";
  const std::string first_entry_after = "\r\n2:\r\nFirst new.\r\n\r\n\r\n3:\r\nSecond new.\r\n\r\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string old_quotes;
    std::string input;
    int status;
    std::string new_quotes;
    std::vector<std::string> messages;  // in standard error and output
    int listed;                         // lines that name a skipped saying
  } cases[] = {
      {"the highest entry is 32766: one number is left",
       {"--append", "--verbose", "in.txt"},
       "32766:\r\nold\r\nsaying\r\n",
       two_sayings,
       0,
       "32766:\r\nold\r\nsaying\r\n\r\n32767:\r\nFirst new.\r\n\r\n",
       {"imported 1 saying as 32767; skipped 1 (1 beyond 32767)"},
       1},
      {"the last line ends in a bare CR",
       {"--append", "in.txt"},
       "1:\r\nold\r\nsaying\r",
       two_sayings,
       0,
       "1:\r\nold\r\nsaying\r" + first_entry_after,
       {"imported 2 sayings as 2-3"},
       0},
      {"a dry run counts the old file in its size",
       {"--dry-run", "--append", "in.txt"},
       old_entry,
       two_sayings,
       0,
       old_entry,
       {"would write quoxel.dat: " + std::to_string(old_entry.size() + first_entry_after.size()) +
        " bytes, entries 2-3\n"},
       0},
      {"twenty examples of a reason, the rest counted",
       {"--append", "--verbose", "--width", "5", "in.txt"},
       old_entry,
       too_long_sayings,
       1,
       old_entry,
       {"in.txt: 5 more like those above, not listed one by one"},
       20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("quoxel.dat"), c.old_quotes);
    write_file(dir.file("quoxel.cfg"), board_config);
    write_file(dir.file("in.txt"), c.input);
    const testing::RunResult run = import_into(dir, c.args);
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    EXPECT_TRUE(same_bytes(c.new_quotes, read_file(dir.file("quoxel.dat"))));
    for (const std::string& message : c.messages) {
      EXPECT_NE((run.out + run.err).find(message), std::string::npos) << run.out << run.err;
    }
    int listed = 0;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) listed += line.starts_with("in.txt:") && line.find(": skipped: ") != std::string::npos;
    EXPECT_EQ(listed, c.listed) << run.err;
  }
}

std::vector<std::string> leftovers_in(const ScratchDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : testing::names_in(dir.path)) {
    if (name.starts_with(".quoxel-")) found.push_back(name);
  }
  return found;
}

// The calls that change files or their names, as strace names them on
// Linux. Not openat: a kill before an open changes nothing that a kill
// before the next of these would not (the by-hand runs take it too).
const char* const changing_calls[] = {"write",  "pwrite64", "fsync",     "ftruncate", "fallocate",
                                      "rename", "renameat", "renameat2", "linkat",    "unlinkat"};

// A run killed outright at each call that changes a file, in turn: the
// board is then the old pair, or the new pair, or a hot journal that
// quoxel-check names in one line with the command that finishes it, that a
// quoxel run notes and goes on over, and that the command turns into the
// old pair. Whatever the kill, the next import leaves no .quoxel- file.
// (The by-hand run, scripts/import-kill-check, takes every call and random
// kills.)
TEST(QuoxelImport, EveryKillLeavesTheOldPairTheNewOrOneTheNextImportFinishes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a second user and files of other owners";
  if (!traceable()) GTEST_SKIP() << "strace is not installed (scripts/install-deps test installs it), or an emulator runs the program";
  long kills = 0;
  long journals = 0;
  for (const Board& board : boards()) {
    SCOPED_TRACE(board.name);
    ScratchDir logs;
    std::map<std::string, int> calls;
    {
      ScratchDir dir;
      lay_out(dir, board);
      std::string traced;
      for (const char* call : changing_calls) traced += std::string(traced.empty() ? "" : ",") + call;
      const testing::RunResult clean = testing::run_program(
          import_argv(board, {"strace", "-f", "-qq", "-o", logs.file("calls"), "-e", "trace=" + traced}, board.args),
          dir.path, traced_env());
      ASSERT_EQ(clean.exit_status, 0) << clean.err;
      std::istringstream log(read_file(logs.file("calls")));
      // "<pid>  <call>(<arguments>) = <result>"
      for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        std::string pid;
        std::string call;
        words >> pid >> call;
        if (call.find('(') != std::string::npos) ++calls[call.substr(0, call.find('('))];
      }
      ASSERT_GT(calls["renameat"] + calls["rename"] + calls["pwrite64"] + calls["write"], 0);
    }
    bool run_noted = false;
    for (const auto& [call, count] : calls) {
      for (int nth = 1; nth <= count; ++nth) {
        const std::string inject = "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(nth);
        SCOPED_TRACE(inject);
        ScratchDir dir;
        lay_out(dir, board);
        const testing::RunResult run = testing::run_program(
            import_argv(board, {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e", inject},
                        board.args),
            dir.path, traced_env());
        EXPECT_EQ(run.signal, SIGKILL) << run.err;
        ++kills;
        const std::string quotes = testing::file_exists(dir.file("quoxel.dat")) ? read_file(dir.file("quoxel.dat")) : "";
        const std::string config = read_file(dir.file("quoxel.cfg"));
        const bool old_quotes = board.no_quote_file ? !testing::file_exists(dir.file("quoxel.dat"))
                                                    : quotes == board.old_quotes;
        const bool old_pair = old_quotes && config == board.old_config;
        const bool new_pair = quotes == board.new_quotes && config == board.new_config;
        const bool journal = testing::file_exists(dir.file(".quoxel-journal"));
        if (journal) {
          ++journals;
          const testing::RunResult check =
              testing::run_program({QUOXEL_CHECK_BINARY}, dir.path, {"PATH=/usr/bin:/bin"});
          std::istringstream lines(check.out);
          int naming = 0;
          for (std::string line; std::getline(lines, line);) naming += line.find("quoxel-import --recover") != std::string::npos;
          EXPECT_EQ(naming, 1) << check.out;
          // 2 where the files cannot be read as they stand (no quote file).
          EXPECT_NE(check.exit_status, 0) << check.out;
          if (!run_noted && !board.no_quote_file) {
            // Once a board: a run goes on, and its notice says so.
            run_noted = true;
            const testing::RunResult shown =
                testing::run_program(testing::quoxel_command(), dir.path, testing::frozen_clock_env());
            EXPECT_EQ(shown.exit_status, 0) << shown.err;
            EXPECT_NE(shown.err.find("interrupted (.quoxel-journal stands): quoxel-import --recover puts"),
                      std::string::npos)
                << shown.err;
          }
          // Every other time the next import finishes it by itself.
          if (nth % 2 == 1) {
            const testing::RunResult recover = testing::run_program(import_argv(board, {}, {"--recover"}), dir.path,
                                                                    {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
            EXPECT_EQ(recover.exit_status, 0) << recover.err;
            const bool back = board.no_quote_file ? !testing::file_exists(dir.file("quoxel.dat"))
                                                  : read_file(dir.file("quoxel.dat")) == board.old_quotes;
            EXPECT_TRUE(back && read_file(dir.file("quoxel.cfg")) == board.old_config) << recover.err;
          }
        } else {
          EXPECT_TRUE(old_pair || new_pair) << "a torn board: " << run.err;
        }
        if (board.hard_link && testing::file_exists(dir.file("quoxel.dat"))) {
          EXPECT_EQ(read_file(dir.file("other.dat")), read_file(dir.file("quoxel.dat")));
        }
        const testing::RunResult next =
            testing::run_program(import_argv(board, {}, board.args), dir.path, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
        // 1: after the new pair an append finds every saying there already.
        EXPECT_TRUE(next.exit_status == 0 || (next.exit_status == 1 && new_pair)) << next.err;
        if (journal && nth % 2 == 0) {
          // Undone, or found unfinished: a journal cut short while it was
          // written stands for an import that had changed nothing yet.
          EXPECT_NE(next.err.find("quoxel-import: an interrupted import "), std::string::npos) << next.err;
        }
        // From the old pair or the new, the next import makes the new one.
        EXPECT_TRUE(same_bytes(board.new_quotes, read_file(dir.file("quoxel.dat")))) << next.err;
        EXPECT_TRUE(same_bytes(board.new_config, read_file(dir.file("quoxel.cfg")))) << next.err;
        EXPECT_EQ(leftovers_in(dir), std::vector<std::string>{}) << next.err;
      }
    }
  }
  EXPECT_GT(journals, 0) << "no kill landed while the journal stood";
  RecordProperty("kills", static_cast<int>(kills));
}

// Two appends at once (a cron import and a sysop's) number disjoint
// ranges, one waiting for the other's lock, and every saying of both is
// drawable: the count covers both, each number has one entry.
TEST(QuoxelImport, TwoAppendsAtOnceNumberDisjointRanges) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ScratchDir dir;
    write_file(dir.file("quoxel.dat"), old_entry);
    write_file(dir.file("quoxel.cfg"), config_lines + "1\r\n");
    for (const char* name : {"a.txt", "b.txt"}) {
      std::string text;
      for (int n = 0; n < 3000; ++n) text += std::string("Saying ") + name + " " + std::to_string(n) + ".\n";
      write_file(dir.file(name), text);
    }
    // "$@": the program, with an emulator's words before it in a cross build.
    const testing::RunResult both = testing::run_program(
        {"sh", "-c",
         "\"$@\" --append --count a.txt 2>a.err & \"$@\" --append --count b.txt 2>b.err & wait %1; a=$?; "
         "wait %2; echo $a $?",
         "sh", QUOXEL_IMPORT_BINARY},
        dir.path, plain_env());
    EXPECT_EQ(both.out, "0 0\n") << read_file(dir.file("a.err")) << read_file(dir.file("b.err"));
    // Each run's last line is its total, after its line for the file.
    const auto total_line = [](const std::string& err) {
      const std::size_t start = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
      return start == std::string::npos ? err : err.substr(start + 1);
    };
    std::set<std::string> ranges = {total_line(read_file(dir.file("a.err"))), total_line(read_file(dir.file("b.err")))};
    EXPECT_EQ(ranges, (std::set<std::string>{"imported 3000 sayings as 2-3001; skipped 0\n",
                                              "imported 3000 sayings as 3002-6001; skipped 0\n"}));
    EXPECT_EQ(read_file(dir.file("quoxel.cfg")), config_lines + "6001\r\n");
    std::map<long, int> numbers;
    std::istringstream quotes(read_file(dir.file("quoxel.dat")));
    for (std::string line; std::getline(quotes, line);) {
      if (line.size() > 2 && line.ends_with(":\r") && std::isdigit(static_cast<unsigned char>(line[0]))) {
        ++numbers[std::stol(line)];
      }
    }
    EXPECT_EQ(numbers.size(), 6001u);
    EXPECT_EQ(numbers.rbegin()->first, 6001);
    EXPECT_TRUE(std::all_of(numbers.begin(), numbers.end(), [](const auto& n) { return n.second == 1; }));
  }
}

// Files the sysop may write in a folder that takes no new file from him:
// no journal can be kept there, so nothing is written in place, and the
// import says why and what to do.
TEST(QuoxelImport, AFolderThatTakesNoJournalIsRefusedBeforeAnythingChanges) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--count", "in.txt"}, std::vector<std::string>{"--append", "in.txt"}}) {
    SCOPED_TRACE(args.front());
    ScratchDir dir;
    write_file(dir.file("quoxel.dat"), old_entry);
    write_file(dir.file("quoxel.cfg"), board_config);
    write_file(dir.file("in.txt"), two_sayings);
    for (const char* name : {"quoxel.dat", "quoxel.cfg"}) ::chmod(dir.file(name).c_str(), 0666);
    ::chmod(dir.path.c_str(), 0555);
    std::vector<std::string> command = {QUOXEL_IMPORT_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    const testing::RunResult run = testing::run_program(testing::as_user(65534, 65534, {}, command), dir.path,
                                                        testing::without_preload(testing::frozen_clock_env()));
    ::chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_NE(run.err.find("the board's folder takes no new file (Permission denied), so no undo of the change could "
                           "be kept and nothing was changed; let this account create files in the board's folder"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_file(dir.file("quoxel.dat")), old_entry);
    EXPECT_EQ(read_file(dir.file("quoxel.cfg")), board_config);
    EXPECT_EQ(testing::names_in(dir.path), (std::vector<std::string>{"in.txt", "quoxel.cfg", "quoxel.dat"}));
  }
}

// What writes nothing must write nothing: a dry run with --count, and an
// append onto a quote file whose data a Ctrl-Z ends, or that Notepad saved
// as "Unicode" (UTF-16 after its byte order mark).
TEST(QuoxelImport, DryRunsAndRefusedAppendsWriteNothing) {
  const std::string ctrl_z_quotes = "1:\r\nold\r\nsaying\r\n\x1A";
  std::string utf16_quotes = "\xFF\xFE";
  for (char c : std::string_view("1:\r\nold\r\nsaying\r\n")) utf16_quotes += std::string{c, '\0'};
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string quotes;
    int status;
    const char* message;
  } cases[] = {
      {"dry run with --count", {"--dry-run", "--count", "in.txt"}, old_entry, 0, "would set line 5 of quoxel.cfg to 2"},
      {"dry run appending", {"--dry-run", "--append", "--count", "in.txt"}, old_entry, 0, "would write quoxel.dat"},
      {"append after a Ctrl-Z", {"--append", "--count", "in.txt"}, ctrl_z_quotes, 2, "holds a Ctrl-Z"},
      {"append to UTF-16", {"--append", "--count", "in.txt"}, utf16_quotes, 2,
       "quoxel.dat: it is UTF-16 text (Notepad's \"Unicode\"), a NUL byte beside every letter: save it as ANSI or UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ScratchDir logs;
    write_file(dir.file("quoxel.dat"), c.quotes);
    write_file(dir.file("quoxel.cfg"), board_config);
    write_file(dir.file("in.txt"), two_sayings);
    Board board{};
    board.args = c.args;
    const testing::RunResult run = import_logged(dir, board, logs.file("calls"));
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
    EXPECT_TRUE(same_bytes(c.quotes, read_file(dir.file("quoxel.dat"))));
    EXPECT_TRUE(same_bytes(board_config, read_file(dir.file("quoxel.cfg"))));
    EXPECT_EQ(testing::names_in(dir.path), (std::vector<std::string>{"in.txt", "quoxel.cfg", "quoxel.dat"}));
    for (const FaultCall& call : read_calls(logs.file("calls"))) {
      EXPECT_NE(call.call, "write") << "a write to descriptor " << call.detail;
      EXPECT_EQ(call.detail.find("O_TMPFILE"), std::string::npos) << "a new file in " << call.detail;
    }
  }
}

// The count a run reads is never left pointing past the entries unsaid: a
// replacing import that would leave days drawing an empty box is refused
// before anything is written, naming --append and --count (or --count
// alone where there is no quote file to add to); an append that leaves
// them says so. A count of 0 draws 1, a negative count 0 and below.
TEST(QuoxelImport, NoImportLeavesTheCountPointingPastItsEntriesUnsaid) {
  const std::string refused = "quoxel-import: cannot replace quoxel.dat with entries 1-2: with the count ";
  const std::string advice = " would show an empty box; give --append to add them after its entries, or --count to "
                             "set the count to 2\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool quote_file;
    const char* count;  // nullptr: no quoxel.cfg
    int status;
    std::string said;   // the line that says it, whole
  } cases[] = {
      {"a replace under a larger count", {"in.txt"}, true, "111", 2,
       refused + "111 in quoxel.cfg, runs that draw 3 to 111" + advice},
      {"a dry run of it", {"--dry-run", "in.txt"}, true, "111", 2,
       refused + "111 in quoxel.cfg, runs that draw 3 to 111" + advice},
      {"one day past", {"in.txt"}, true, "3", 2, refused + "3 in quoxel.cfg, runs that draw 3" + advice},
      {"a negative count", {"in.txt"}, true, "-3", 2, refused + "-3 in quoxel.cfg, runs that draw -2 to 0" + advice},
      {"no quote file yet", {"in.txt"}, false, "9", 2,
       "quoxel-import: cannot start quoxel.dat with entries 1-2: with the count 9 in quoxel.cfg, runs that draw 3 to 9 "
       "would show an empty box; give --count to set the count to 2\n"},
      {"an append under a larger count", {"--append", "in.txt"}, true, "9", 0,
       "quoxel-import: with the count 9 in quoxel.cfg, runs that draw 4 to 9 show an empty box, past the highest "
       "entry 3; --count sets the count to it\n"},
      {"the count met", {"in.txt"}, true, "2", 0, "imported 2 sayings as 1-2; skipped 0\n"},
      {"a count of 0", {"in.txt"}, true, "0", 0, "imported 2 sayings as 1-2; skipped 0\n"},
      {"--count sets it", {"--count", "in.txt"}, true, "111", 0, "imported 2 sayings as 1-2; skipped 0\n"},
      {"no quoxel.cfg", {"in.txt"}, true, nullptr, 0, "imported 2 sayings as 1-2; skipped 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ScratchDir logs;
    const std::string config = c.count ? config_lines + c.count + "\r\n" : "";
    if (c.quote_file) write_file(dir.file("quoxel.dat"), old_entry);
    if (c.count) write_file(dir.file("quoxel.cfg"), config);
    write_file(dir.file("in.txt"), two_sayings);
    const std::vector<std::string> before = testing::names_in(dir.path);
    Board board{};
    board.args = c.args;
    const testing::RunResult run = import_logged(dir, board, logs.file("calls"));
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    EXPECT_NE(("\n" + run.err).find("\n" + c.said), std::string::npos) << run.err;
    if (c.status == 0) continue;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(testing::names_in(dir.path), before);
    if (c.quote_file) {
      EXPECT_TRUE(same_bytes(old_entry, read_file(dir.file("quoxel.dat"))));
    }
    EXPECT_TRUE(same_bytes(config, read_file(dir.file("quoxel.cfg"))));
    for (const FaultCall& call : read_calls(logs.file("calls"))) {
      EXPECT_NE(call.call, "write") << "a write to descriptor " << call.detail;
      EXPECT_EQ(call.detail.find("O_TMPFILE"), std::string::npos) << "a new file in " << call.detail;
    }
  }
}

// An append onto no quote file starts a new one and says so, naming the
// board's folder; where the copy of an earlier quote file that an import
// keeps stands beside the missing one, no import starts: it names the copy
// and leaves everything as it was.
TEST(QuoxelImport, AnAppendOntoNoQuoteFileSaysSo) {
  {
    ScratchDir dir;
    write_file(dir.file("quoxel.cfg"), config_lines + "1\r\n");
    write_file(dir.file("in.txt"), two_sayings);
    const testing::RunResult typed = import_into(dir, {"-C", dir.path, "--append", "--count", "in.txt"});
    EXPECT_EQ(typed.exit_status, 0) << typed.err;
    EXPECT_TRUE(typed.err.starts_with("quoxel-import: no quoxel.dat in " + dir.path + " yet: starting a new one\n"))
        << typed.err;
    EXPECT_TRUE(same_bytes(two_fresh_entries, read_file(dir.file("quoxel.dat"))));
    // An append onto the file now there says nothing of the kind.
    const testing::RunResult again = import_into(dir, {"--append", "--count", "in.txt"});
    EXPECT_EQ(again.err.find("starting a new one"), std::string::npos) << again.err;
  }
  {
    ScratchDir dir;
    write_file(dir.file("quoxel.cfg"), config_lines + "1\r\n");
    write_file(dir.file("in.txt"), two_sayings);
    const testing::RunResult here = import_into(dir, {"--append", "--count", "in.txt"});
    EXPECT_TRUE(here.err.starts_with("quoxel-import: no quoxel.dat in " +
                                     std::filesystem::canonical(dir.path).string() + " yet: starting a new one\n"))
        << here.err;
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--append", "--count", "in.txt"}, {"--append", "in.txt"}, {"--count", "in.txt"}, {"--dry-run", "in.txt"}}) {
    SCOPED_TRACE(args.front());
    ScratchDir dir;
    const std::string old_quotes = old_entry + "\r\n2:\r\nThe second\r\nold saying.\r\n";
    write_file(dir.file(".quoxel-old-quoxel.dat"), old_quotes);
    write_file(dir.file("quoxel.cfg"), config_lines + "2\r\n");
    write_file(dir.file("in.txt"), two_sayings);
    std::vector<std::string> with_folder = {"-C", dir.path};
    with_folder.insert(with_folder.end(), args.begin(), args.end());
    const testing::RunResult run = import_into(dir, with_folder);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, "quoxel-import: cannot import: there is no quoxel.dat in " + dir.path +
                           ", but .quoxel-old-quoxel.dat beside it is an earlier quoxel.dat that an import kept: "
                           "rename it to quoxel.dat to keep its sayings, or remove it to start a new one\n");
    EXPECT_EQ(testing::names_in(dir.path), (std::vector<std::string>{".quoxel-old-quoxel.dat", "in.txt", "quoxel.cfg"}));
    EXPECT_TRUE(same_bytes(old_quotes, read_file(dir.file(".quoxel-old-quoxel.dat"))));
    EXPECT_TRUE(same_bytes(config_lines + "2\r\n", read_file(dir.file("quoxel.cfg"))));
  }
  {
    // A temporary with bytes in it, as an earlier release's killed import
    // could leave the only copy of quoxel.dat.
    ScratchDir dir;
    const std::string old_quotes = old_entry + "\r\n";
    write_file(dir.file(".quoxel-0123456789"), old_quotes);
    write_file(dir.file("quoxel.cfg"), config_lines + "1\r\n");
    write_file(dir.file("in.txt"), two_sayings);
    const testing::RunResult run = import_into(dir, {"--append", "--count", "in.txt"});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_TRUE(run.err.ends_with(", but .quoxel-0123456789 beside it may be an earlier quoxel.dat that an import "
                                  "left: look at it, then rename it to quoxel.dat to keep its sayings, or remove it "
                                  "to start a new one\n"))
        << run.err;
    EXPECT_TRUE(same_bytes(old_quotes, read_file(dir.file(".quoxel-0123456789"))));
    EXPECT_FALSE(std::filesystem::exists(dir.file("quoxel.dat")));
  }
  // Recovery has nothing to put back, and keeps the copy too.
  ScratchDir dir;
  const std::string old_quotes = old_entry + "\r\n";
  write_file(dir.file(".quoxel-old-quoxel.dat"), old_quotes);
  write_file(dir.file("quoxel.cfg"), config_lines + "1\r\n");
  const testing::RunResult run = import_into(dir, {"--recover"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "quoxel-import: no interrupted import to recover from\n");
  EXPECT_TRUE(same_bytes(old_quotes, read_file(dir.file(".quoxel-old-quoxel.dat"))));
}

// Hostile inputs end by themselves, with a reason and exit 2, nothing
// written, in bounded memory: the run is held to 64 MB of address space
// (where neither a sanitizer nor an emulator reserves its own). Inputs that
// are large but fair import in that bound too.
TEST(QuoxelImport, HostileInputsAreRefusedInBoundedMemory) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), board_config);
  write_file(dir.file("binary"), std::string("\x7F" "ELF\x02\x01\x01\x00\x00\x00", 10) + std::string(5000, 'x'));
  std::string unicode = "\xFF\xFE";  // sayings that Notepad saved as "Unicode"
  for (char c : std::string_view("Slow water still fills the well.\r\n")) unicode += std::string{c, '\0'};
  write_file(dir.file("unicode.txt"), unicode);
  std::string long_paragraph;
  for (int n = 0; n < 50000; ++n) long_paragraph += "word" + std::to_string(n) + "\n";
  write_file(dir.file("paragraph.txt"), long_paragraph);
  std::string far_apart = "Short and sweet.\n%\n" + long_paragraph + "%\nThe last one.\n";
  write_file(dir.file("far-apart"), far_apart);
  const struct {
    const char* name;
    std::string command;  // for sh -c, with "$0" "$@" the program (an emulator and it, in a cross build)
    int status;
    const char* message;
  } cases[] = {
      {"/dev/zero", "exec \"$0\" \"$@\" /dev/zero", 2, "/dev/zero: it holds NUL bytes: not a text file"},
      {"/dev/urandom", "exec \"$0\" \"$@\" /dev/urandom", 2, "/dev/urandom: it holds NUL bytes"},
      {"a binary file", "exec \"$0\" \"$@\" binary", 2, "binary: it holds NUL bytes"},
      {"UTF-16 from Notepad", "exec \"$0\" \"$@\" unicode.txt", 2,
       "unicode.txt: it holds NUL bytes: it is UTF-16 text (Notepad's \"Unicode\"), a NUL byte beside every letter: "
       "save it as ANSI or UTF-8"},
      {"an endless line", "tr '\\0' a </dev/zero | \"$0\" \"$@\" -", 2, "-: a line longer than 1 MiB"},
      {"a 50,000-line paragraph", "exec \"$0\" \"$@\" --paragraphs paragraph.txt", 1, "1 too long"},
      {"fortunes far apart", "exec \"$0\" \"$@\" far-apart", 0, "imported 2 sayings as 1-2; skipped 1 (1 too long)"},
  };
  const bool bounded = testing::address_space_limit_applies();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(dir.file("quoxel.dat").c_str());
    const std::string limit = bounded ? "ulimit -v 65536; " : "";
    std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    keep_sanitizer_options(env);
    const testing::RunResult run =
        testing::run_program({"sh", "-c", limit + c.command, QUOXEL_IMPORT_BINARY}, dir.path, env);
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(testing::file_exists(dir.file("quoxel.dat")), c.status == 0);
  }
}

// A write error on standard output is a failure, as in every Unix tool.
TEST(QuoxelImport, AFullStandardOutputFails) {
  ScratchDir dir;
  write_file(dir.file("in.txt"), two_sayings);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--dry-run", "in.txt"}, {"--help"}, {"--version"}}) {
    SCOPED_TRACE(args.front());
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full", QUOXEL_IMPORT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const testing::RunResult run = testing::run_program(argv, dir.path, {});
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_NE(run.err.find("quoxel-import: cannot write standard output: No space left on device"), std::string::npos)
        << run.err;
  }
  EXPECT_FALSE(testing::file_exists(dir.file("quoxel.dat")));
}

// Typographic punctuation in its plain form, as the README's fold table
// promises it, written out here from the characters' names.
const std::pair<const char*, const char*> plain_punctuation[] = {
    {"\u2018", "'"}, {"\u2019", "'"}, {"\u201A", "'"}, {"\u201B", "'"}, {"\u2032", "'"},
    {"\u201C", "\""}, {"\u201D", "\""}, {"\u201E", "\""}, {"\u201F", "\""}, {"\u2033", "\""},
    {"\u2039", "<"}, {"\u203A", ">"}, {"\u2010", "-"}, {"\u2011", "-"}, {"\u2012", "-"},
    {"\u2013", "-"}, {"\u2014", "-"}, {"\u2015", "-"}, {"\u2212", "-"}, {"\u2043", "-"},
    {"\u2026", "..."}, {"\u2022", "*"}, {"\u2023", "*"}, {"\u2219", "*"}, {"\u2044", "/"},
    {"\u00A0", " "}, {"\u2002", " "}, {"\u2003", " "}, {"\u2009", " "}, {"\u200A", " "},
    {"\u202F", " "}, {"\u3000", " "}, {"\u00AD", ""}, {"\u200B", ""}, {"\uFEFF", ""},
};

// UTF-8 text as a board shows it, for comparing: the punctuation plain,
// control bytes gone, every run of blanks one space, no blank at the ends.
std::string comparable(std::string text) {
  for (const auto& [fancy, plain] : plain_punctuation) {
    for (std::size_t at = text.find(fancy); at != std::string::npos; at = text.find(fancy, at)) {
      text.replace(at, std::strlen(fancy), plain);
      at += std::strlen(plain);
    }
  }
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!blank && (b < 0x20 || b == 0x7F)) continue;
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Bytes of a code page in UTF-8, by the system's iconv.
std::string from_code_page(const std::string& bytes, const std::string& page) {
  const iconv_t handle = ::iconv_open("UTF-8", page.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return "(no iconv for " + page + ")";
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* put = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = ::iconv(handle, &in, &in_left, &put, &out_left);
  ::iconv_close(handle);
  if (done == static_cast<std::size_t>(-1)) return "(not " + page + ")";
  out.resize(out.size() - out_left);
  return out;
}

// The fortune files of a folder as fortune takes them.
std::vector<std::string> fortune_files(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') || name.ends_with(".dat") || name.ends_with(".u8") || !entry.is_regular_file()) continue;
    files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Each saying of a fortune file in the forms an entry may take of it: the
// whole, and the whole but its last line (an attribution dropped).
void add_forms(const std::string& text, std::set<std::string>& forms, bool rot13 = false) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  const auto flush = [&] {
    // Blank lines around a saying are no part of it.
    while (!lines.empty() && comparable(lines.back()).empty()) lines.pop_back();
    std::string whole;
    for (const std::string& line : lines) whole += line + "\n";
    forms.insert(comparable(whole));
    if (lines.size() > 1) forms.insert(comparable(whole.substr(0, whole.size() - lines.back().size() - 1)));
    lines.clear();
  };
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "%") {
      flush();
      continue;
    }
    if (rot13) {
      for (char& c : line) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
      }
    }
    lines.push_back(line);
  }
  flush();
}

struct Entry {
  std::string line1;
  std::string line2;
};

// The entries of a quote file as the import writes them: "N:", two lines.
std::vector<Entry> entries_of(const std::string& quotes) {
  std::vector<Entry> entries;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < quotes.size();) {
    const std::size_t end = quotes.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(quotes.substr(at, end - at));
    at = end + 2;
  }
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i].empty() || lines[i].back() != ':') continue;
    entries.push_back({lines[i + 1], lines[i + 2]});
    i += 2;
  }
  return entries;
}

// The number before a word in the summary: "12 too long" gives 12.
long count_before(const std::string& summary, const std::string& word) {
  const std::size_t at = summary.find(" " + word);
  if (at == std::string::npos) return 0;
  const std::size_t start = summary.find_last_of(" (", at - 1);
  return std::atol(summary.substr(start + 1, at - start - 1).c_str());
}

// Debian's own fortunes in German, Russian and Czech, each into a code page
// that has its letters (and German into 437 as well): every entry decodes
// back, through iconv from that code page, to the words of a saying of the
// source with only its punctuation made plain; and nearly every saying that
// fits two lines of 73 comes in.
TEST(QuoxelImport, DebianFortunesComeInExactlyInTheirCodePages) {
  const struct {
    const char* name;
    const char* folder;
    int code_page;
    const char* iconv_name;
  } cases[] = {
      {"German into 850", "/usr/share/games/fortunes/de", 850, "IBM850"},
      {"German into 437", "/usr/share/games/fortunes/de", 437, "IBM437"},
      {"Russian into 866", "/usr/share/games/fortunes/ru", 866, "IBM866"},
      {"Czech into 852", "/usr/share/games/fortunes/cs", 852, "IBM852"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!testing::file_exists(c.folder)) {
      GTEST_SKIP() << c.folder << " is missing: scripts/install-deps test installs it";
    }
    ScratchDir dir;
    const testing::RunResult run = import_into(dir, {"--codepage", std::to_string(c.code_page), c.folder});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::set<std::string> forms;
    for (const std::string& file : fortune_files(c.folder)) add_forms(read_file(file), forms);
    const std::vector<Entry> entries = entries_of(read_file(dir.file("quoxel.dat")));
    ASSERT_FALSE(entries.empty());
    int unmatched = 0;
    for (const Entry& entry : entries) {
      const std::string text = comparable(from_code_page(entry.line1 + "\n" + entry.line2, c.iconv_name));
      if (forms.count(text) == 0 && ++unmatched <= 5) ADD_FAILURE() << "no saying reads " << text;
    }
    EXPECT_EQ(unmatched, 0);
    const std::string summary = run.err.substr(run.err.rfind("\nimported ") + 1);
    const long imported = std::atol(summary.substr(9).c_str());
    const long skipped = std::atol(summary.substr(summary.find("skipped ") + 8).c_str());
    const long fitting = skipped + imported - count_before(summary, "too long") - count_before(summary, "empty") -
                         count_before(summary, "duplicate");  // or "duplicates"
    const double share = static_cast<double>(imported) / static_cast<double>(fitting);
    std::cout << c.name << ": " << imported << " of " << fitting << " sayings that fit two lines ("
              << static_cast<int>(share * 1000) / 10.0 << " %)\n";
    EXPECT_GE(share, 0.95) << summary;
  }
}

// Fortune files as fortune reads them: a file the index marks ROT13 comes
// in decoded, an index given by mistake is refused and names its text, a
// folder stands for its fortune files, a saying of control bytes alone is
// skipped, and a Latin-3 file converts or is skipped with a hint, never
// shown with wrong letters.
TEST(QuoxelImport, FortuneFilesAsFortuneReadsThem) {
  ScratchDir dir;
  const std::string off = "/usr/share/games/fortunes/es/off/varios.fortunes";
  if (testing::file_exists(off)) {
    SCOPED_TRACE("ROT13");
    const testing::RunResult run = import_into(dir, {off});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::set<std::string> decoded;
    std::set<std::string> stored;
    add_forms(read_file(off), decoded, true);
    add_forms(read_file(off), stored);
    for (const Entry& entry : entries_of(read_file(dir.file("quoxel.dat")))) {
      const std::string text = comparable(from_code_page(entry.line1 + "\n" + entry.line2, "IBM437"));
      EXPECT_EQ(decoded.count(text), 1u) << text;
      EXPECT_EQ(stored.count(text), 0u) << "still rotated: " << text;
    }
  }
  {
    SCOPED_TRACE("an index given in its text's place");
    const std::string index = "/usr/share/games/fortunes/fortunes.dat";
    if (!testing::file_exists(index)) GTEST_SKIP() << "fortunes-min is not installed";
    ::unlink(dir.file("quoxel.dat").c_str());
    const testing::RunResult run = import_into(dir, {index});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find("it is a fortune index (made by strfile), not a file of sayings: its sayings are in "
                           "/usr/share/games/fortunes/fortunes"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(testing::file_exists(dir.file("quoxel.dat")));
  }
  {
    SCOPED_TRACE("a folder, and a saying of control bytes alone");
    ScratchDir folder;
    write_file(folder.file("b-sayings"), "\a\n%\nSecond file.\n");
    write_file(folder.file("a-sayings"), "First file.\n%\n\x1B\t \x07\n%\n");
    write_file(folder.file("a-sayings.dat"), std::string(24, '\0'));
    write_file(folder.file("a-sayings.u8"), "Not this one.\n");
    write_file(folder.file(".hidden"), "Nor this one.\n");
    ::mkdir(folder.file("deeper").c_str(), 0755);
    const testing::RunResult run = import_into(dir, {"--verbose", folder.path});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(
        same_bytes("1:\r\nFirst file.\r\n\r\n\r\n2:\r\nSecond file.\r\n\r\n", read_file(dir.file("quoxel.dat"))));
    EXPECT_NE(run.err.find("/a-sayings:3: skipped: nothing in it but control bytes and spaces"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("/a-sayings: imported 1 of 2; skipped 1 (1 empty)\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("/b-sayings: imported 1 of 2; skipped 1 (1 empty)\n"), std::string::npos) << run.err;
    EXPECT_LT(run.err.find("/a-sayings: imported"), run.err.find("/b-sayings: imported")) << "in name order";
    EXPECT_NE(run.err.find("imported 2 sayings as 1-2; skipped 2 (2 empty)"), std::string::npos) << run.err;
  }
  {
    SCOPED_TRACE("Latin-3");
    // Esperanto in ISO-8859-3: "ĉu ĝi" (0xE6 ĉ, 0xF8 ĝ) beside "la suno".
    write_file(dir.file("latin3.txt"), "\xE6u \xF8i?\nla suno brilas\n");
    ::unlink(dir.file("quoxel.dat").c_str());
    const testing::RunResult run = import_into(dir, {"--verbose", "--from", "ISO-8859-3", "latin3.txt"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(same_bytes("1:\r\nla suno brilas\r\n\r\n", read_file(dir.file("quoxel.dat"))));
    EXPECT_NE(run.err.find("latin3.txt:1: skipped: U+0109 '\xC4\x89' has no code page 437 form; no DOS code page "
                           "has every character of it"),
              std::string::npos)
        << run.err;
    const testing::RunResult plain = import_into(dir, {"--dry-run", "--verbose", "latin3.txt"});
    EXPECT_NE(plain.err.find("latin3.txt:1: skipped: line 1 is not UTF-8: give its encoding with --from"),
              std::string::npos)
        << plain.err;
  }
}

// Letters a code page lacks are never romanized unless --translit asks for
// it, and then the summary counts the sayings that were.
TEST(QuoxelImport, TransliterationOnlyWhenAskedAndCounted) {
  // The Latin letters' transliteration lives in the C.UTF-8 locale.
  if (!testing::machine_locales_readable()) GTEST_SKIP() << "this machine's locale files are of the other byte order";
  ScratchDir dir;
  // "čaj" (Czech), "Кащеев" (Russian), and one in plain ASCII.
  write_file(dir.file("in.txt"), "\xC4\x8D" "aj\n\xD0\x9A\xD0\xB0\xD1\x89\xD0\xB5\xD0\xB5\xD0\xB2\nTea.\n");
  const testing::RunResult honest = import_into(dir, {"--verbose", "in.txt"});
  EXPECT_EQ(honest.exit_status, 0) << honest.err;
  EXPECT_TRUE(same_bytes("1:\r\nTea.\r\n\r\n", read_file(dir.file("quoxel.dat"))));
  EXPECT_NE(honest.err.find("imported 1 saying as 1; skipped 2 (2 no form in code page 437)\n"), std::string::npos)
      << honest.err;
  EXPECT_NE(honest.err.find("in.txt:2: skipped: U+041A '\xD0\x9A' has no code page 437 form; code page 866 (Cyrillic) "
                            "has every character of it"),
            std::string::npos)
      << honest.err;

  const testing::RunResult asked = import_into(dir, {"--translit", "in.txt"});
  EXPECT_EQ(asked.exit_status, 0) << asked.err;
  EXPECT_NE(asked.err.find("imported 3 sayings as 1-3; skipped 0; 2 transliterated\n"), std::string::npos) << asked.err;
  for (const Entry& entry : entries_of(read_file(dir.file("quoxel.dat")))) {
    for (const char c : entry.line1) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "transliterated into plain letters: " << entry.line1;
    }
  }
}

// A code page that does not keep the box at the screens' bytes, or that
// iconv does not know, is refused before anything is read.
TEST(QuoxelImport, ACodePageWithoutTheBoxIsRefused) {
  ScratchDir dir;
  write_file(dir.file("in.txt"), two_sayings);
  const struct {
    const char* page;
    const char* message;
  } cases[] = {
      {"864", "cannot use code page 864: its bytes 0xC9 0xCD 0xBB 0xBA 0xC8 0xBC are not the double-line box"},
      {"1252", "cannot use code page 1252: its bytes 0xC9 0xCD 0xBB 0xBA 0xC8 0xBC are not the double-line box"},
      {"4242", "cannot use code page 4242: iconv has no code page of that number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const testing::RunResult run = import_into(dir, {"--codepage", c.page, "in.txt"});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(testing::file_exists(dir.file("quoxel.dat")));
}

// A Russian board in code page 866, imported from Debian's fortunes-ru:
// quoxel-view shows its screen in Cyrillic, and quoxel-check finds its
// Cyrillic bytes no UTF-8 but finds a line that was saved as UTF-8.
TEST(QuoxelImport, ACyrillicBoardViewsAndChecksInItsCodePage) {
  const std::string source = "/usr/share/games/fortunes/ru/work";
  if (!testing::file_exists(source)) GTEST_SKIP() << source << " is missing: scripts/install-deps test installs it";
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), "Kedr\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n");
  const testing::RunResult imported = import_into(dir, {"--codepage", "866", "--count", source});
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  const testing::RunResult run = testing::run_program(testing::quoxel_command(), dir.path, testing::frozen_clock_env());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::vector<Entry> entries = entries_of(read_file(dir.file("quoxel.dat")));
  ASSERT_FALSE(entries.empty());
  // The drawn entry: the screen carries its 866 bytes as they are.
  const std::string mono = read_file(dir.file("QUOTES.ASC"));
  const Entry* drawn = nullptr;
  for (const Entry& entry : entries) {
    if (mono.find(entry.line1) != std::string::npos) drawn = &entry;
  }
  ASSERT_NE(drawn, nullptr);
  const std::string cyrillic = from_code_page(drawn->line1, "IBM866");
  const testing::RunResult view =
      testing::run_program({QUOXEL_VIEW_BINARY, "--codepage", "866", dir.file("QUOTES.ASC")}, dir.path, {});
  EXPECT_EQ(view.exit_status, 0) << view.err;
  EXPECT_NE(view.out.find(cyrillic), std::string::npos) << view.out;
  EXPECT_NE(view.out.find("\u2554\u2550\u2550"), std::string::npos) << "the box as in every code page";
  const testing::RunResult as_437 = testing::run_program({QUOXEL_VIEW_BINARY, dir.file("QUOTES.ASC")}, dir.path, {});
  EXPECT_EQ(as_437.out.find(cyrillic), std::string::npos) << "code page 437 has other glyphs there";

  const testing::RunResult clean = testing::run_program({QUOXEL_CHECK_BINARY, "--codepage", "866"}, dir.path, {});
  EXPECT_EQ(clean.out, "quoxel-check: no findings\n") << clean.out;
  write_file(dir.file("quoxel.dat"), read_file(dir.file("quoxel.dat")) + "\r\n1:\r\n\xD0\xBA\xD0\xB0\r\n\r\n");
  const testing::RunResult found = testing::run_program({QUOXEL_CHECK_BINARY, "--codepage", "866"}, dir.path, {});
  EXPECT_NE(found.out.find("bytes D0 BA look like UTF-8; the file should be code page 866"), std::string::npos)
      << found.out;
  for (const std::vector<std::string>& refused_run :
       std::vector<std::vector<std::string>>{{QUOXEL_VIEW_BINARY, "--codepage", "864", dir.file("QUOTES.ASC")},
                                             {QUOXEL_CHECK_BINARY, "--codepage", "864"}}) {
    SCOPED_TRACE(refused_run.front());
    const testing::RunResult refused = testing::run_program(refused_run, dir.path, {});
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_NE(refused.err.find("cannot use code page 864: its bytes 0xC9 0xCD 0xBB 0xBA 0xC8 0xBC are not the "
                               "double-line box"),
              std::string::npos)
        << refused.err;
  }
}

}  // namespace
}  // namespace quoxel
