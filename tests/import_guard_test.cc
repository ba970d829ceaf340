// SPDX-License-Identifier: MIT
// quoxel-import's guards around a board's files, on the real binary with
// the fault library in it: what goes in place is on the disk before the
// journal goes, another writer's edit is seen however small, a copy cut
// short fails the import, and a journal that a kill left is finished,
// reported and left alone as each command promises.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace quoxel {
namespace {

using testing::FaultCall;
using testing::ScratchDir;
using testing::read_calls;
using testing::read_file;
using testing::same_bytes;
using testing::write_file;

const std::string config_lines = "Cedar Hollow Exchange\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n";
const std::string old_entry = "1:\r\nold\r\nsaying\r\n";
const std::string two_sayings = "First new.\nSecond new.\n";
// The entry layout: a blank line, the key line, two quote lines.
const std::string two_entries_after_old = old_entry + "\r\n2:\r\nFirst new.\r\n\r\n\r\n3:\r\nSecond new.\r\n\r\n";
const std::string two_fresh_entries = "1:\r\nFirst new.\r\n\r\n\r\n2:\r\nSecond new.\r\n\r\n";
// Longer than the two new entries: rewritten in place, it must be cut.
const std::string long_old_entry =
    "1:\r\nAn old saying, longer than both new ones put together\r\nby an author who wrote at length\r\n";

struct Board {
  std::string quotes = old_entry;
  std::string config = config_lines + "1\r\n";
  bool hard_link = false;  // quoxel.dat has a second name, other.dat: written in place
};

void lay_out(const ScratchDir& dir, const Board& board) {
  write_file(dir.file("quoxel.dat"), board.quotes);
  write_file(dir.file("quoxel.cfg"), board.config);
  write_file(dir.file("in.txt"), two_sayings);
  if (board.hard_link) ::link(dir.file("quoxel.dat").c_str(), dir.file("other.dat").c_str());
}

std::vector<std::string> names_of(const Board& board) {
  if (board.hard_link) return {"in.txt", "other.dat", "quoxel.cfg", "quoxel.dat"};
  return {"in.txt", "quoxel.cfg", "quoxel.dat"};
}

// The environment of a program with the fault library in it, set up by the
// QUOXEL_FAULT words of faults.
std::vector<std::string> faulted_env(const std::vector<std::string>& faults) {
  std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", std::string("LD_PRELOAD=") + QUOXEL_FAULT_SHIM};
  env.insert(env.end(), faults.begin(), faults.end());
  for (std::string& option : testing::sanitizer_options()) env.push_back(std::move(option));
  return env;
}

// Runs the program in cwd (the board's folder when empty) with the fault
// library in it.
testing::RunResult run_with_faults(const std::string& binary, const ScratchDir& dir,
                                   const std::vector<std::string>& args, const std::vector<std::string>& faults = {},
                                   const std::string& cwd = "") {
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::run_program(argv, cwd.empty() ? dir.path : cwd, faulted_env(faults));
}

testing::RunResult import_with_faults(const ScratchDir& dir, const std::vector<std::string>& args,
                                      const std::vector<std::string>& faults = {}) {
  return run_with_faults(QUOXEL_IMPORT_BINARY, dir, args, faults);
}

// The descriptor a logged write, pwrite, ftruncate, fsync or close names.
std::string descriptor_of(const FaultCall& call) { return call.detail.substr(0, call.detail.find(' ')); }

// How many calls of each kind a run made.
std::map<std::string, int> count_calls(const std::vector<FaultCall>& calls) {
  std::map<std::string, int> counts;
  for (const FaultCall& call : calls) ++counts[call.call];
  return counts;
}

// An in-place rewrite (a quote file with a second name): every byte
// written to a named file, the quote file's new bytes above all, has been
// synced when the journal, the way back, is removed; only then does the
// import report the sayings imported.
TEST(ImportGuard, WhatGoesInPlaceIsOnTheDiskBeforeTheJournalGoes) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    Board board;
    std::string new_quotes;
  } cases[] = {
      {"appended in place, the count grows",
       {"--append", "--count", "in.txt"},
       {old_entry, config_lines + "1\r\n", true},
       two_entries_after_old},
      {"rewritten shorter in place", {"in.txt"}, {long_old_entry, config_lines + "2\r\n", true}, two_fresh_entries},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ScratchDir logs;
    lay_out(dir, c.board);
    const testing::RunResult run = import_with_faults(dir, c.args, {"QUOXEL_FAULT_LOG=" + logs.file("calls")});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.err.find("imported 2 sayings as "), std::string::npos) << run.err;
    EXPECT_TRUE(same_bytes(c.new_quotes, read_file(dir.file("quoxel.dat"))));
    std::map<std::string, std::string> name_of;     // open descriptors: their names
    std::map<std::string, std::string> unsynced;    // written since their last sync, by descriptor
    std::set<std::string> closed_unsynced;          // names closed with bytes not synced
    bool written_in_place = false;
    bool journal_removed = false;
    for (const FaultCall& call : read_calls(logs.file("calls"))) {
      const bool failed = call.result.starts_with('-');
      if (call.call == "open" && !failed) {
        // A file with no name (a scratch file) is never the board's.
        name_of[call.result] = call.detail.ends_with(" O_TMPFILE") ? "" : call.detail;
      } else if (call.call == "write" || call.call == "pwrite" || call.call == "ftruncate") {
        const std::string fd = descriptor_of(call);
        if (name_of.count(fd) && !name_of[fd].empty()) {
          unsynced[fd] = name_of[fd];
          written_in_place = written_in_place || name_of[fd].ends_with("quoxel.dat");
        }
      } else if (call.call == "fsync" && call.result == "0") {
        unsynced.erase(call.detail);
      } else if (call.call == "close") {
        if (unsynced.count(call.detail)) closed_unsynced.insert(unsynced[call.detail]);
        unsynced.erase(call.detail);
        name_of.erase(call.detail);
      } else if (call.call == "unlink" && call.detail.ends_with(".quoxel-journal") && call.result == "0") {
        journal_removed = true;
        for (const auto& [fd, name] : unsynced) ADD_FAILURE() << name << " not synced when the journal went";
        for (const std::string& name : closed_unsynced) {
          ADD_FAILURE() << name << " closed unsynced before the journal went";
        }
        EXPECT_TRUE(written_in_place) << "nothing went in place before the journal went";
      }
    }
    EXPECT_TRUE(journal_removed) << "no journal kept the way back";
  }
}

// Another program edits a board file in place while the import reads its
// inputs, keeping its size: the import fails with nothing changed, also
// when the edit falls in the same second as the import's read, and also
// where quoxel.dat would be written in place. The fault library makes the
// edit (every letter uppercase) just before the import opens in.txt.
TEST(ImportGuard, AnEditKeepingTheSizeFailsTheImportWithNothingChanged) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* file;  // the one edited
    int seconds;       // its time of change moves on by these and a nanosecond
    bool hard_link;
  } cases[] = {
      {"quoxel.dat, a second later, appended", {"--append", "in.txt"}, "quoxel.dat", 1, false},
      {"quoxel.dat, in the same second, appended", {"--append", "--count", "in.txt"}, "quoxel.dat", 0, false},
      {"quoxel.dat, in the same second, appended in place", {"--append", "in.txt"}, "quoxel.dat", 0, true},
      {"quoxel.cfg, in the same second, its count set", {"--count", "in.txt"}, "quoxel.cfg", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const Board board{old_entry, config_lines + "1\r\n", c.hard_link};
    lay_out(dir, board);
    const testing::RunResult run = import_with_faults(
        dir, c.args, {"QUOXEL_FAULT_REWRITE=1:in.txt:" + std::to_string(c.seconds) + ":" + dir.file(c.file)});
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("changed"), std::string::npos) << run.err;
    // As the other program left it; the other file as it was.
    const bool quotes = std::string(c.file) == "quoxel.dat";
    std::string edited = quotes ? board.quotes : board.config;
    for (char& b : edited) b = static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
    EXPECT_TRUE(same_bytes(edited, read_file(dir.file(c.file))));
    EXPECT_TRUE(same_bytes(quotes ? board.config : board.quotes,
                           read_file(dir.file(quotes ? "quoxel.cfg" : "quoxel.dat"))));
    EXPECT_EQ(testing::names_in(dir.path), names_of(board));
  }
}


// Every name in the folder with its bytes, hidden ones too.
std::map<std::string, std::string> snapshot(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : testing::names_in(dir.path)) files[name] = read_file(dir.file(name));
  return files;
}

const std::vector<std::string> growing_import = {"--append", "--count", "in.txt"};

// How many renames a clean growing_import makes on a fresh Board, into
// renames: the kill points of the tests below count from them.
void count_clean_renames(int& renames) {
  ScratchDir clean;
  ScratchDir logs;
  lay_out(clean, Board{});
  const testing::RunResult run = import_with_faults(clean, growing_import, {"QUOXEL_FAULT_LOG=" + logs.file("calls")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  renames = count_calls(read_calls(logs.file("calls")))["rename"];
}

// A board whose import was killed outright with its journal standing:
// quoxel.dat new, quoxel.cfg old (the count grows last), the way back in
// .quoxel-journal. The kill comes before the import's last rename, as a
// clean run makes them.
void make_hot_board(const ScratchDir& dir) {
  static int renames = 0;
  if (renames == 0) {
    ASSERT_NO_FATAL_FAILURE(count_clean_renames(renames));
    ASSERT_GE(renames, 2) << "quoxel.dat and quoxel.cfg are both replaced";
  }
  lay_out(dir, Board{});
  const testing::RunResult run =
      import_with_faults(dir, growing_import, {"QUOXEL_FAULT_SIGNAL=rename:" + std::to_string(renames) + ":SIGKILL"});
  ASSERT_EQ(run.signal, SIGKILL) << run.err;
  ASSERT_TRUE(testing::file_exists(dir.file(".quoxel-journal")));
  ASSERT_TRUE(same_bytes(two_entries_after_old, read_file(dir.file("quoxel.dat"))));
  ASSERT_TRUE(same_bytes(Board{}.config, read_file(dir.file("quoxel.cfg"))));
}

// Whether the board is its old pair, with nothing of an import beside it.
::testing::AssertionResult the_old_board(const ScratchDir& dir) {
  const Board board;
  if (!testing::file_exists(dir.file("quoxel.dat")) || read_file(dir.file("quoxel.dat")) != board.quotes) {
    return ::testing::AssertionFailure() << "quoxel.dat is not the old one";
  }
  if (read_file(dir.file("quoxel.cfg")) != board.config) {
    return ::testing::AssertionFailure() << "quoxel.cfg is not the old one";
  }
  if (testing::names_in(dir.path) != names_of(board)) {
    return ::testing::AssertionFailure() << "names: " << ::testing::PrintToString(testing::names_in(dir.path));
  }
  return ::testing::AssertionSuccess();
}

const std::string put_back =
    "quoxel-import: quoxel.dat and quoxel.cfg are back as they were before the interrupted import";
const std::string nothing_to_recover = "quoxel-import: no interrupted import to recover from";

// --recover has two answers, and each is given only where it holds: the
// board put back from a journal, or no journal to put it back from.
TEST(ImportGuard, RecoverSaysWhichOfItsTwoAnswersHolds) {
  for (const bool hot : {true, false}) {
    SCOPED_TRACE(hot ? "a hot journal" : "no journal");
    ScratchDir dir;
    if (hot) {
      ASSERT_NO_FATAL_FAILURE(make_hot_board(dir));
    } else {
      lay_out(dir, Board{});
    }
    const testing::RunResult run = import_with_faults(dir, {"--recover"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err.find(put_back) != std::string::npos, hot) << run.err;
    EXPECT_EQ(run.err.find(nothing_to_recover) != std::string::npos, !hot) << run.err;
    EXPECT_TRUE(the_old_board(dir)) << run.err;
  }
}

// A recovery killed at any of its calls, the old quoxel.dat already
// renamed back among them, finishes when run again: the old pair, nothing
// beside it, exit 0, and the answer that holds.
TEST(ImportGuard, ARecoveryKilledAnywhereFinishesWhenRunAgain) {
  std::map<std::string, int> calls;
  {
    ScratchDir dir;
    ScratchDir logs;
    ASSERT_NO_FATAL_FAILURE(make_hot_board(dir));
    const testing::RunResult clean = import_with_faults(dir, {"--recover"}, {"QUOXEL_FAULT_LOG=" + logs.file("calls")});
    ASSERT_EQ(clean.exit_status, 0) << clean.err;
    calls = count_calls(read_calls(logs.file("calls")));
  }
  int back_with_the_journal = 0;  // kills that left the old quoxel.dat back and the journal standing
  for (const auto& [call, count] : calls) {
    for (int nth = 1; nth <= count; ++nth) {
      const std::string kill = call + ":" + std::to_string(nth) + ":SIGKILL";
      SCOPED_TRACE(kill);
      ScratchDir dir;
      ASSERT_NO_FATAL_FAILURE(make_hot_board(dir));
      const testing::RunResult killed = import_with_faults(dir, {"--recover"}, {"QUOXEL_FAULT_SIGNAL=" + kill});
      EXPECT_EQ(killed.signal, SIGKILL) << killed.err;
      const bool journal = testing::file_exists(dir.file(".quoxel-journal"));
      back_with_the_journal += journal && read_file(dir.file("quoxel.dat")) == Board{}.quotes;
      const testing::RunResult again = import_with_faults(dir, {"--recover"});
      EXPECT_EQ(again.exit_status, 0) << again.err;
      EXPECT_NE(again.err.find(journal ? put_back : nothing_to_recover), std::string::npos) << again.err;
      EXPECT_TRUE(the_old_board(dir)) << again.err;
    }
  }
  EXPECT_GT(back_with_the_journal, 0) << "no kill came after quoxel.dat was renamed back";
}

// quoxel-check on a board with a hot journal names the command that
// finishes it, with -C and the board's folder where it was given one.
TEST(ImportGuard, CheckNamesTheRecoveryForTheBoardItChecked) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(make_hot_board(dir));
  const std::string parent = dir.path.substr(0, dir.path.rfind('/'));
  const std::string relative = dir.path.substr(dir.path.rfind('/') + 1);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string cwd;
    std::string command;
  } cases[] = {
      {"-C DIR", {"-C", dir.path}, "/", "quoxel-import -C " + dir.path + " --recover"},
      {"-C DIR, relative, as given", {"-C", relative}, parent, "quoxel-import -C " + relative + " --recover"},
      {"in the board's folder", {}, dir.path, "quoxel-import --recover"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::RunResult check = run_with_faults(QUOXEL_CHECK_BINARY, dir, c.args, {}, c.cwd);
    EXPECT_EQ(check.exit_status, 1) << check.out << check.err;
    EXPECT_NE(check.out.find(c.command), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("quoxel-import --recover"), c.args.empty() ? check.out.find(c.command) : std::string::npos)
        << "one command, for this board: " << check.out;
  }
  EXPECT_TRUE(testing::file_exists(dir.file(".quoxel-journal"))) << "a check changes nothing";
}

// A program started and not waited for, its standard output and error in
// a file; killed and waited for at scope end if it is still there.
struct Background {
  pid_t pid = -1;
  std::string output;

  Background(std::vector<std::string> argv, const std::string& dir, std::vector<std::string> env,
             std::string output_path)
      : output(std::move(output_path)) {
    testing::prepare_launch(argv, env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // The signals as a shell's child has them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGINT, SIGHUP, SIGTERM, SIGCONT}) sigaddset(&defaults, signal_number);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> args = testing::exec_words(argv);
    std::vector<char*> envp = testing::exec_words(env);
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  ~Background() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::kill(pid, SIGCONT);
    ::waitpid(pid, nullptr, 0);
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Waits until it stops (true) or ends (false).
  bool wait_until_stopped() {
    int status = 0;
    if (::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
      pid = -1;
      return false;
    }
    return true;
  }
  // Waits until it ends: its exit status, or -1 and the signal that ended
  // it. One that is still there after a minute (a watchdog, not a measure
  // of speed) is a failure, and is killed.
  int wait_for_end(int& signal) {
    int status = 0;
    signal = 0;
    pid_t ended = 0;
    for (int i = 0; i < 6000 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
      ADD_FAILURE() << "still running after a minute";
      ::kill(pid, SIGKILL);
      ::kill(pid, SIGCONT);
      ::waitpid(pid, &status, 0);
    }
    pid = -1;
    if (WIFSIGNALED(status)) signal = WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Whether its output comes to hold text within a minute (a watchdog, not
  // a measure of speed).
  bool says(const std::string& text) const {
    for (int i = 0; i < 6000; ++i) {
      if (read_file(output).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

// An import stopped half-way, its journal and the old files it keeps aside
// (.quoxel-old-) standing, holds the folder's lock: a second import waits
// for the lock and touches none of them, neither while it waits nor when
// it is stopped waiting (SIGTERM); once the first goes on, it finishes,
// and the second then imports after it.
TEST(ImportGuard, AnImportWaitingForTheLockLeavesALiveImportsWayBackAlone) {
  int renames = 0;
  ASSERT_NO_FATAL_FAILURE(count_clean_renames(renames));
  for (const bool stopped_waiting : {true, false}) {
    SCOPED_TRACE(stopped_waiting ? "the second stopped while it waits" : "the second waits");
    ScratchDir dir;
    ScratchDir logs;
    lay_out(dir, Board{});
    write_file(dir.file("more.txt"), "Another.\n");
    std::vector<std::string> first_argv = {QUOXEL_IMPORT_BINARY};
    first_argv.insert(first_argv.end(), growing_import.begin(), growing_import.end());
    // Stopped before its last rename: quoxel.dat is new, quoxel.cfg old.
    Background first(first_argv, dir.path,
                     faulted_env({"QUOXEL_FAULT_SIGNAL=rename:" + std::to_string(renames) + ":SIGSTOP"}),
                     logs.file("first"));
    ASSERT_TRUE(first.wait_until_stopped()) << read_file(logs.file("first"));
    const std::map<std::string, std::string> live = snapshot(dir);
    ASSERT_TRUE(live.count(".quoxel-journal")) << ::testing::PrintToString(testing::names_in(dir.path));
    ASSERT_TRUE(live.count(".quoxel-old-quoxel.cfg")) << ::testing::PrintToString(testing::names_in(dir.path));

    Background second({QUOXEL_IMPORT_BINARY, "--append", "--count", "more.txt"}, dir.path,
                      faulted_env({"QUOXEL_FAULT_FAST_CLOCK=1"}), logs.file("second"));
    ASSERT_TRUE(second.says("waiting for the lock")) << read_file(logs.file("second"));
    EXPECT_EQ(snapshot(dir), live) << "changed while the second import waits";
    if (stopped_waiting) {
      ::kill(second.pid, SIGTERM);
      int signal = 0;
      EXPECT_NE(second.wait_for_end(signal), 0) << read_file(logs.file("second"));
      EXPECT_EQ(snapshot(dir), live) << "changed as the second import stopped: " << read_file(logs.file("second"));
    }
    ::kill(first.pid, SIGCONT);
    int signal = 0;
    EXPECT_EQ(first.wait_for_end(signal), 0) << read_file(logs.file("first"));
    std::string quotes = two_entries_after_old;
    std::string count = "3";
    if (!stopped_waiting) {
      EXPECT_EQ(second.wait_for_end(signal), 0) << read_file(logs.file("second"));
      quotes += "\r\n4:\r\nAnother.\r\n\r\n";
      count = "4";
    }
    EXPECT_TRUE(same_bytes(quotes, read_file(dir.file("quoxel.dat"))));
    EXPECT_TRUE(same_bytes(config_lines + count + "\r\n", read_file(dir.file("quoxel.cfg"))));
    EXPECT_EQ(testing::names_in(dir.path),
              (std::vector<std::string>{"in.txt", "more.txt", "quoxel.cfg", "quoxel.dat"}));
  }
}

// The opens of a file of that name that a clean run of the import on the
// board makes.
int opens_of(const Board& board, const std::vector<std::string>& args, const std::string& name) {
  ScratchDir dir;
  ScratchDir logs;
  lay_out(dir, board);
  const testing::RunResult run = import_with_faults(dir, args, {"QUOXEL_FAULT_LOG=" + logs.file("calls")});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  int opens = 0;
  for (const FaultCall& call : read_calls(logs.file("calls"))) {
    // By the name alone, as the fault library counts them, failed ones too.
    opens += call.call == "open" && call.detail.substr(call.detail.find_last_of("/ ") + 1) == name;
  }
  return opens;
}

// Another program cuts or grows quoxel.dat, written in place, after the
// import's check for a change: while the import saves the old bytes that
// the new content overwrites (its last open of the file; the program then
// writes it out to its old size again, as the journal is written), or as
// the journal is written (its last open), just before the first byte goes
// in place. The import notices and fails, and quoxel.dat stays as the
// other program left it, with no journal beside it.
TEST(ImportGuard, AQuoteFileResizedAfterTheChangeCheckFailsTheImport) {
  const Board shorter{long_old_entry, config_lines + "2\r\n", true};
  const Board appended{old_entry, config_lines + "1\r\n", true};
  const struct {
    const char* name;
    Board board;
    std::vector<std::string> args;
    const char* before;  // the file whose last open it comes before
    long size_change;
    bool grown_back;     // to its old size, with zeros, as the journal is written
  } cases[] = {
      {"cut while its old bytes are saved, then grown back", shorter, {"in.txt"}, "quoxel.dat", -10, true},
      {"cut as the journal is written", appended, {"--append", "in.txt"}, ".quoxel-journal", -5, false},
      {"grown as the journal is written", appended, {"--append", "in.txt"}, ".quoxel-journal", 40, false},
      {"grown as the journal is written, rewritten shorter", shorter, {"in.txt"}, ".quoxel-journal", 40, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int nth = opens_of(c.board, c.args, c.before);
    ScratchDir dir;
    lay_out(dir, c.board);
    const long size = static_cast<long>(c.board.quotes.size()) + c.size_change;
    std::string resize = "QUOXEL_FAULT_RESIZE=" + std::to_string(nth) + "@" + c.before + ":" +
                         std::to_string(size) + ":" + dir.file("quoxel.dat");
    if (c.grown_back) {
      resize += "," + std::to_string(opens_of(c.board, c.args, ".quoxel-journal")) + "@.quoxel-journal:" +
                std::to_string(c.board.quotes.size()) + ":" + dir.file("quoxel.dat");
    }
    const testing::RunResult run = import_with_faults(dir, c.args, {resize});
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_NE(run.err.find("quoxel.dat"), std::string::npos) << run.err;
    std::string resized = c.board.quotes;
    resized.resize(static_cast<std::size_t>(size), '\0');
    EXPECT_TRUE(same_bytes(resized, read_file(dir.file("quoxel.dat"))));
    EXPECT_TRUE(same_bytes(c.board.config, read_file(dir.file("quoxel.cfg"))));
    EXPECT_EQ(testing::names_in(dir.path), names_of(c.board));
  }
}

}  // namespace
}  // namespace quoxel
