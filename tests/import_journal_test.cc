// SPDX-License-Identifier: MIT
// quoxel-import's journal and lock end to end, as a hostile account and a
// sysop meet them: a journal is carried out only when it is this board's
// own, a damaged one is kept, and no file changes without the folder's
// lock, however long another run holds it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace quoxel {
namespace {

using testing::read_file;
using testing::RunResult;
using testing::ScratchDir;
using testing::write_file;

constexpr int host_uid = 2001;      // owns the board and imports into it
constexpr int intruder_uid = 2002;  // another account that may create files in the folder
constexpr int board_gid = 2000;

const std::string config_lines = "Cedar Hollow Exchange\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n";
const std::string old_quotes = "1:\r\nold\r\nsaying\r\n";
const std::string old_config = config_lines + "9\r\n";
// The documented entry layout: key line, two quote lines, a blank line between entries.
const std::string new_quotes = "1:\r\nFirst new.\r\n\r\n\r\n2:\r\nSecond new.\r\n\r\n";
const std::string new_config = config_lines + "2\r\n";

bool emulated() { return !std::string(QUOXEL_TEST_EMULATOR).empty(); }

std::vector<std::string> plain_env() {
  std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  for (std::string& option : testing::sanitizer_options()) env.push_back(std::move(option));
  return env;
}

void lay_out(const ScratchDir& dir) {
  write_file(dir.file("quoxel.dat"), old_quotes);
  write_file(dir.file("quoxel.cfg"), old_config);
  write_file(dir.file("in.txt"), "First new.\nSecond new.\n");
}

// The import as account uid (0: root itself), with the fault library
// preloaded for the given plan entries (QUOXEL_FAULT_SIGNAL=...), its pid
// written to pid_file when one is given.
std::vector<std::string> import_as(int uid, const std::vector<std::string>& plan, const std::vector<std::string>& args,
                                   const std::string& pid_file = "") {
  std::vector<std::string> argv;
  if (!pid_file.empty()) argv = {"sh", "-c", "echo $$ >\"$0\"; exec \"$@\"", pid_file};
  std::string binary = QUOXEL_IMPORT_BINARY;
  std::string shim = QUOXEL_FAULT_SHIM;
  if (uid != 0) {
    binary = testing::shared_copy(binary);
    shim = testing::shared_copy(shim);
    argv.insert(argv.end(), {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(board_gid),
                             "--groups=" + std::to_string(board_gid)});
  }
  argv.insert(argv.end(), {"env", "LD_PRELOAD=" + shim});
  argv.insert(argv.end(), plan.begin(), plan.end());
  argv.push_back(binary);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

RunResult import_run(const ScratchDir& dir, int uid, const std::vector<std::string>& args,
                     const std::vector<std::string>& plan = {}) {
  return testing::run_program(import_as(uid, plan, args), dir.path, plain_env());
}

RunResult check_run(const ScratchDir& dir) {
  return testing::run_program({QUOXEL_CHECK_BINARY}, dir.path, plain_env());
}

// A board whose replacing import (--count) was killed outright right before
// its first rename, by account uid: a hot journal that uid wrote.
void make_hot(const ScratchDir& dir, int uid) {
  const RunResult killed = import_run(dir, uid, {"--count", "in.txt"}, {"QUOXEL_FAULT_SIGNAL=rename:1:SIGKILL"});
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
  ASSERT_TRUE(testing::file_exists(dir.file(".quoxel-journal")));
}

// A folder that uid owns, with the board in it, owned by uid too.
void own_board(const ScratchDir& dir, int uid, mode_t mode = 0755) {
  lay_out(dir);
  for (const char* name : {"quoxel.dat", "quoxel.cfg", "in.txt"}) ::chown(dir.file(name).c_str(), uid, board_gid);
  ::chown(dir.path.c_str(), uid, board_gid);
  ::chmod(dir.path.c_str(), mode);
}

// The lines of text that contain what.
int lines_with(const std::string& text, const std::string& what) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.find(what) != std::string::npos;
  return count;
}

// A refused journal: exit 2, one line that names it, says what is wrong and
// what to do; the journal, the board and every other file as they were.
void expect_refused(const RunResult& run, const std::string& wrong) {
  EXPECT_EQ(run.exit_status, 2) << run.err;
  EXPECT_EQ(lines_with(run.err, "quoxel-import: cannot carry out .quoxel-journal: "), 1) << run.err;
  EXPECT_NE(run.err.find(wrong), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("remove it"), std::string::npos) << run.err;
}

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return hash;
}

// A journal as an intruder writes one, with the checksum anyone computes:
// the first layout (lines of entries, the tails, "end" and the check) and
// the second (a header with its length), bound to nothing in particular.
std::string planted_journal(const std::string& entries, const std::string& tails, bool second_layout) {
  char hex[17];
  if (!second_layout) {
    const std::string body = "quoxel journal 1\n" + entries + tails;
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(body)));
    return body + "end " + hex + "\n";
  }
  const std::string body = "folder 1 1\n" + entries + tails;
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(body)));
  const std::string rest = body + "end " + hex + "\n";
  char length[21];
  std::snprintf(length, sizeof length, "%020zu", rest.size() + 55);
  const std::string head = std::string("quoxel journal 2 ") + length;
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(head)));
  return head + " " + hex + "\n" + rest;
}

// Journals planted by another account in a folder that takes its files
// (sticky and world-writable, as a shared set-up has it): none is carried
// out, by root or by the board's own account, whatever it names.
TEST(ImportJournal, APlantedJournalIsNeverCarriedOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a second and a third account";
  struct Case {
    const char* name;
    std::string entries;  // with a "victim" file beside the board, and "outside" elsewhere
    std::string tails;
    bool link = false;    // .quoxel-journal a symbolic link to the intruder's file
  };
  for (const bool second_layout : {false, true}) {
    for (const int importer : {0, host_uid}) {
      ScratchDir dir;
      ScratchDir elsewhere;
      const std::string outside = elsewhere.file("outside");
      const std::vector<Case> cases = {
          {"an absolute name", "1\nB 6 0 6 " + outside + "\t\n", "PWNED!"},
          {"a name up the tree", "1\nB 6 0 6 ../" + std::filesystem::path(elsewhere.path).filename().string() +
                                     "/outside\t\n",
           "PWNED!"},
          {"a file to remove", "1\nN 0 0 0 victim\t\n", ""},
          {"a file from outside renamed over quoxel.dat", "1\nA 0 0 0 quoxel.dat\tintruder.dat\n", ""},
          {"the board's own file, by a link", "1\nB 6 0 6 quoxel.dat\t\n", "PWNED!", true},
      };
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (second_layout ? ", second layout" : ", first layout") +
                     (importer == 0 ? ", root imports" : ", the host imports"));
        std::filesystem::remove_all(dir.path);
        std::filesystem::create_directory(dir.path);
        lay_out(dir);
        ::chmod(dir.path.c_str(), 01777);
        for (const char* name : {"quoxel.dat", "quoxel.cfg", "in.txt"}) {
          ::chown(dir.file(name).c_str(), importer, board_gid);
        }
        write_file(dir.file("victim"), "victim\n");
        ::chown(dir.file("victim").c_str(), importer, board_gid);
        ::chmod(dir.file("victim").c_str(), 0600);
        write_file(outside, "outside\n");
        ::chown(outside.c_str(), importer, board_gid);
        ::chmod(outside.c_str(), 0600);
        ::chmod(elsewhere.path.c_str(), 0777);
        write_file(dir.file("intruder.dat"), "1:\r\nthe intruder's\r\nsaying\r\n");
        ::chown(dir.file("intruder.dat").c_str(), intruder_uid, board_gid);
        const std::string journal = planted_journal(c.entries, c.tails, second_layout);
        const std::string at = c.link ? dir.file("planted") : dir.file(".quoxel-journal");
        write_file(at, journal);
        ::chown(at.c_str(), intruder_uid, board_gid);
        ::chmod(at.c_str(), 0644);
        if (c.link) {
          ::symlink("planted", dir.file(".quoxel-journal").c_str());
          ::lchown(dir.file(".quoxel-journal").c_str(), intruder_uid, board_gid);
        }
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--append", "--count", "in.txt"}, std::vector<std::string>{"--recover"}}) {
          SCOPED_TRACE(args.front());
          const RunResult run = import_run(dir, importer, args);
          EXPECT_EQ(run.exit_status, 2) << run.err;
          EXPECT_EQ(lines_with(run.err, ".quoxel-journal"), 1) << run.err;
          EXPECT_NE(run.err.find("remove it"), std::string::npos) << run.err;
          EXPECT_EQ(read_file(dir.file("quoxel.dat")), old_quotes);
          EXPECT_EQ(read_file(dir.file("quoxel.cfg")), old_config);
          EXPECT_EQ(read_file(dir.file("victim")), "victim\n");
          EXPECT_EQ(read_file(outside), "outside\n");
          EXPECT_TRUE(testing::file_exists(dir.file("intruder.dat")));
          EXPECT_EQ(read_file(at), journal);
        }
        const RunResult check = check_run(dir);
        EXPECT_EQ(lines_with(check.out, ".quoxel-journal"), 1) << check.out;
        ::unlink(dir.file(".quoxel-journal").c_str());
        ::unlink(dir.file("planted").c_str());
      }
    }
  }
}

// A real journal, left by the host's own import, that another account
// finds: even root does not carry out what it did not write; the host does.
TEST(ImportJournal, AnotherAccountsJournalIsLeftToIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a second and a third account";
  ScratchDir dir;
  own_board(dir, host_uid, 02775);
  make_hot(dir, host_uid);
  const std::string torn_quotes = read_file(dir.file("quoxel.dat"));
  const std::string torn_config = read_file(dir.file("quoxel.cfg"));
  for (const int other : {0, intruder_uid}) {
    SCOPED_TRACE(other);
    const RunResult run = import_run(dir, other, {"--recover"});
    expect_refused(run, "it belongs to account 2001");
    EXPECT_EQ(read_file(dir.file("quoxel.dat")), torn_quotes);
    EXPECT_EQ(read_file(dir.file("quoxel.cfg")), torn_config);
  }
  const RunResult check = check_run(dir);
  EXPECT_NE(check.out.find("run as the journal's owner (account 2001)"), std::string::npos) << check.out;
  const RunResult own = import_run(dir, host_uid, {"--recover"});
  EXPECT_EQ(own.exit_status, 0) << own.err;
  EXPECT_EQ(read_file(dir.file("quoxel.dat")), old_quotes);
  EXPECT_EQ(read_file(dir.file("quoxel.cfg")), old_config);
}

// A board folder copied whole, hot journal and all, over another board: the
// copy's journal is not the second board's, which stays as it was.
TEST(ImportJournal, AJournalCopiedWithItsFolderIsNotCarriedOut) {
  ScratchDir first;
  lay_out(first);
  make_hot(first, 0);
  ScratchDir second;
  const std::string second_quotes = "1:\r\nthe second board's\r\nsaying\r\n";
  write_file(second.file("quoxel.dat"), second_quotes);
  write_file(second.file("quoxel.cfg"), old_config);
  write_file(second.file("in.txt"), "Third new.\n");
  const RunResult copy =
      testing::run_program({"cp", "-a", first.file(".quoxel-journal"), first.file(".quoxel-old-quoxel.dat"),
                            first.file(".quoxel-old-quoxel.cfg"), second.path},
                           first.path, plain_env());
  ASSERT_EQ(copy.exit_status, 0) << copy.err;
  const RunResult run = import_run(second, 0, {"--append", "in.txt"});
  expect_refused(run, "it was written in another folder");
  EXPECT_EQ(read_file(second.file("quoxel.dat")), second_quotes);
  EXPECT_TRUE(testing::file_exists(second.file(".quoxel-journal")));
  // The first board's own is carried out.
  const RunResult own = import_run(first, 0, {"--recover"});
  EXPECT_EQ(own.exit_status, 0) << own.err;
  EXPECT_EQ(read_file(first.file("quoxel.dat")), old_quotes);
}

// A damaged hot journal (one bit flipped anywhere past its header) is kept,
// and nothing changes: the board stays as the killed import left it.
TEST(ImportJournal, ADamagedJournalIsKept) {
  ScratchDir dir;
  lay_out(dir);
  make_hot(dir, 0);
  const std::string journal = read_file(dir.file(".quoxel-journal"));
  const std::string torn = read_file(dir.file("quoxel.dat"));
  for (std::size_t at : {std::size_t{60}, journal.size() / 2, journal.size() - 3}) {
    SCOPED_TRACE(at);
    std::string damaged = journal;
    damaged[at] ^= 0x01;
    write_file(dir.file(".quoxel-journal"), damaged);
    ::chmod(dir.file(".quoxel-journal").c_str(), 0600);
    const RunResult run = import_run(dir, 0, {"--count", "in.txt"});
    expect_refused(run, "it is damaged");
    EXPECT_EQ(read_file(dir.file(".quoxel-journal")), damaged);
    EXPECT_EQ(read_file(dir.file("quoxel.dat")), torn);
    const RunResult check = check_run(dir);
    EXPECT_NE(check.out.find(".quoxel-journal is damaged"), std::string::npos) << check.out;
  }
}

// What may stand under the journal's name that is no journal: a FIFO, a
// link to a big file, a folder, a big sparse file. Each is named in one
// line at once, in bounded memory, and every later import says the same.
TEST(ImportJournal, OddFilesUnderTheJournalsNameAreRefusedAtOnce) {
  struct Case {
    const char* name;
    void (*make)(const ScratchDir& dir);
    const char* wrong;
  };
  const Case cases[] = {
      {"a FIFO", [](const ScratchDir& d) { ::mkfifo(d.file(".quoxel-journal").c_str(), 0600); }, "it is not a plain file"},
      {"a link to a big file",
       [](const ScratchDir& d) {
         ::close(::open(d.file("big").c_str(), O_WRONLY | O_CREAT, 0600));
         ::truncate(d.file("big").c_str(), off_t{3} << 30);
         ::symlink("big", d.file(".quoxel-journal").c_str());
       },
       "it is a symbolic link"},
      {"a folder", [](const ScratchDir& d) { ::mkdir(d.file(".quoxel-journal").c_str(), 0700); }, "it is a folder"},
      {"a big sparse file",
       [](const ScratchDir& d) {
         ::close(::open(d.file(".quoxel-journal").c_str(), O_WRONLY | O_CREAT, 0600));
         ::truncate(d.file(".quoxel-journal").c_str(), off_t{3} << 30);
         // Not all zeros at the start: no header a power cut leaves.
         const int fd = ::open(d.file(".quoxel-journal").c_str(), O_WRONLY);
         ::pwrite(fd, "junk", 4, 0);
         ::close(fd);
       },
       "it is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    lay_out(dir);
    c.make(dir);
    for (int round = 0; round < 2; ++round) {
      const RunResult run = testing::run_program(testing::bounded({QUOXEL_IMPORT_BINARY, "--count", "in.txt"}),
                                                 dir.path, plain_env());
      expect_refused(run, c.wrong);
      EXPECT_EQ(read_file(dir.file("quoxel.dat")), old_quotes);
      EXPECT_EQ(read_file(dir.file("quoxel.cfg")), old_config);
    }
    const RunResult check = testing::run_program(testing::bounded({QUOXEL_CHECK_BINARY}), dir.path, plain_env());
    EXPECT_EQ(lines_with(check.out, ".quoxel-journal"), 1) << check.out;
  }
}

// The pid in file, once the shell there has written it.
pid_t pid_in(const std::string& file) {
  for (int tries = 0; tries < 2000; ++tries) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

// Waits until process pid is stopped (state T); false after 30 s.
bool stopped(pid_t pid) {
  for (int tries = 0; tries < 3000; ++tries) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = all.rfind(')');
    if (close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'T') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::future<RunResult> in_background(const std::vector<std::string>& argv, const std::string& dir) {
  return std::async(std::launch::async, [argv, dir] { return testing::run_program(argv, dir, plain_env()); });
}

// An import that holds the lock for 8 s (stopped right before it puts its
// files in place) while three more wait for it: every saying of all four is
// drawable after, the numbers disjoint and the count covering them; the
// waiting ones said after 5 s that they wait, naming the folder as given.
TEST(ImportJournal, ImportsWaitForTheLockAsLongAsItIsHeld) {
  if (emulated()) GTEST_SKIP() << "an 8 s hold under an emulator: the native run covers it";
  ScratchDir dir;
  ScratchDir elsewhere;
  write_file(dir.file("quoxel.dat"), old_quotes);
  write_file(dir.file("quoxel.cfg"), config_lines + "1\r\n");
  for (const char* name : {"h.txt", "a.txt", "b.txt", "c.txt"}) {
    std::string text;
    for (int n = 0; n < 1000; ++n) text += std::string("Saying ") + name + " " + std::to_string(n) + ".\n";
    write_file(dir.file(name), text);
  }
  auto holder = in_background(import_as(0, {"QUOXEL_FAULT_SIGNAL=rename:1:SIGSTOP"}, {"--append", "--count", "h.txt"},
                                        elsewhere.file("pid")),
                              dir.path);
  const pid_t pid = pid_in(elsewhere.file("pid"));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(stopped(pid));
  std::vector<std::future<RunResult>> waiting;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    waiting.push_back(in_background({QUOXEL_IMPORT_BINARY, "-C", dir.path, "--append", "--count", name},
                                    elsewhere.path));
  }
  std::this_thread::sleep_for(std::chrono::seconds(8));
  ::kill(pid, SIGCONT);
  const RunResult held = holder.get();
  EXPECT_EQ(held.exit_status, 0) << held.err;
  std::set<std::string> totals;
  for (std::future<RunResult>& wait : waiting) {
    const RunResult run = wait.get();
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.err.find("quoxel-import: waiting for the lock on the board's folder " + dir.path +
                           ", which another run holds"),
              std::string::npos)
        << run.err;
    totals.insert(run.err.substr(run.err.rfind("imported ")));
  }
  EXPECT_EQ(totals, (std::set<std::string>{"imported 1000 sayings as 1002-2001; skipped 0\n",
                                           "imported 1000 sayings as 2002-3001; skipped 0\n",
                                           "imported 1000 sayings as 3002-4001; skipped 0\n"}));
  EXPECT_EQ(read_file(dir.file("quoxel.cfg")), config_lines + "4001\r\n");
  const std::string quotes = read_file(dir.file("quoxel.dat"));
  for (const char* name : {"h.txt", "a.txt", "b.txt", "c.txt"}) {
    EXPECT_NE(quotes.find(std::string("Saying ") + name + " 999."), std::string::npos) << name;
  }
  EXPECT_NE(quotes.find("\r\n4001:\r\n"), std::string::npos);
  EXPECT_EQ(quotes.find("\r\n4002:\r\n"), std::string::npos);
}

// Ctrl-C or SIGTERM ends a wait for the lock cleanly: the signal's own
// status, nothing changed, nothing left beside the board.
TEST(ImportJournal, ASignalEndsTheWaitWithNothingChanged) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    ScratchDir dir;
    ScratchDir elsewhere;
    lay_out(dir);
    const int folder = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    auto waiting = in_background(
        {"sh", "-c", "echo $$ >\"$0\"; exec \"$@\"", elsewhere.file("pid"), "env", "LD_PRELOAD=" QUOXEL_FAULT_SHIM,
         "QUOXEL_FAULT_FAST_CLOCK=1", QUOXEL_IMPORT_BINARY, "--count", "in.txt"},
        dir.path);
    const pid_t pid = pid_in(elsewhere.file("pid"));
    ASSERT_GT(pid, 0);
    // Long enough to have waited its (fast) five seconds and said so.
    std::this_thread::sleep_for(std::chrono::milliseconds(emulated() ? 3000 : 500));
    ::kill(pid, signal_number);
    const RunResult run = waiting.get();
    ::close(folder);
    EXPECT_EQ(run.signal, signal_number) << run.err;
    EXPECT_NE(run.err.find("waiting for the lock on the board's folder ., which another run holds"), std::string::npos)
        << run.err;
    EXPECT_EQ(read_file(dir.file("quoxel.dat")), old_quotes);
    EXPECT_EQ(read_file(dir.file("quoxel.cfg")), old_config);
    EXPECT_EQ(testing::names_in(dir.path), (std::vector<std::string>{"in.txt", "quoxel.cfg", "quoxel.dat"}));
  }
}

// An import stopped with its journal written: quoxel and quoxel-check say
// an import is under way and advise no recovery; --recover waits for it
// rather than undo it. Killed instead, it was interrupted: both advise
// --recover, which puts the old pair back.
TEST(ImportJournal, RecoverNeverUndoesALiveImport) {
  if (emulated()) GTEST_SKIP() << "waits of seconds through an emulator: the native run covers it";
  ScratchDir dir;
  ScratchDir elsewhere;
  lay_out(dir);
  auto live = in_background(
      import_as(0, {"QUOXEL_FAULT_SIGNAL=rename:1:SIGSTOP"}, {"--count", "in.txt"}, elsewhere.file("pid")), dir.path);
  const pid_t pid = pid_in(elsewhere.file("pid"));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(stopped(pid));
  ASSERT_TRUE(testing::file_exists(dir.file(".quoxel-journal")));
  // Started first, so that it has waited longer than any fixed wait by the
  // time the live import goes on (quoxel below waits its 5 s for the lock).
  auto recover = in_background({QUOXEL_IMPORT_BINARY, "--recover"}, dir.path);
  const RunResult check = check_run(dir);
  EXPECT_NE(check.out.find("an import into this board is under way (.quoxel-journal stands): let it finish"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("--recover"), std::string::npos) << check.out;
  const RunResult shown = testing::run_program(testing::quoxel_command(), dir.path, testing::frozen_clock_env());
  EXPECT_NE(shown.err.find("is under way"), std::string::npos) << shown.err;
  EXPECT_EQ(shown.err.find("--recover"), std::string::npos) << shown.err;
  EXPECT_EQ(recover.wait_for(std::chrono::seconds(1)), std::future_status::timeout) << "--recover did not wait";
  EXPECT_TRUE(testing::file_exists(dir.file(".quoxel-journal")));
  ::kill(pid, SIGCONT);
  const RunResult finished = live.get();
  EXPECT_EQ(finished.exit_status, 0) << finished.err;
  const RunResult recovered = recover.get();
  EXPECT_EQ(recovered.exit_status, 0) << recovered.err;
  EXPECT_NE(recovered.err.find("no interrupted import to recover from"), std::string::npos) << recovered.err;
  EXPECT_EQ(read_file(dir.file("quoxel.dat")), new_quotes);
  EXPECT_EQ(read_file(dir.file("quoxel.cfg")), new_config);

  ScratchDir killed;
  lay_out(killed);
  make_hot(killed, 0);
  const RunResult advice = check_run(killed);
  EXPECT_NE(advice.out.find("was interrupted (.quoxel-journal stands): quoxel-import --recover puts"),
            std::string::npos)
      << advice.out;
  const RunResult back = import_run(killed, 0, {"--recover"});
  EXPECT_EQ(back.exit_status, 0) << back.err;
  EXPECT_EQ(read_file(killed.file("quoxel.dat")), old_quotes);
  EXPECT_EQ(read_file(killed.file("quoxel.cfg")), old_config);
}

// The small faults around a recovery: an import that rolls a board back
// says so whatever it then does (imports nothing: exit 1); a dry run over a
// hot journal predicts nothing from the torn files; --recover takes no FILE.
TEST(ImportJournal, WhatARecoveryDoesIsSaid) {
  {
    ScratchDir dir;
    lay_out(dir);
    make_hot(dir, 0);
    write_file(dir.file("none.txt"), "");
    const RunResult run = import_run(dir, 0, {"--append", "none.txt"});
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(run.err.find("quoxel-import: an interrupted import was undone first"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir.file("quoxel.dat")), old_quotes);
    EXPECT_EQ(read_file(dir.file("quoxel.cfg")), old_config);
  }
  {
    ScratchDir dir;
    lay_out(dir);
    make_hot(dir, 0);
    const std::string torn = read_file(dir.file("quoxel.dat"));
    const RunResult run = import_run(dir, 0, {"--dry-run", "--append", "in.txt"});
    EXPECT_EQ(run.exit_status, 2) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("quoxel-import --recover puts"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir.file("quoxel.dat")), torn);
    EXPECT_TRUE(testing::file_exists(dir.file(".quoxel-journal")));
  }
  {
    ScratchDir dir;
    lay_out(dir);
    const RunResult run = import_run(dir, 0, {"--recover", "in.txt"});
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_NE(run.err.find("--recover imports nothing: give it no FILE"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir.file("quoxel.dat")), old_quotes);
  }
}

}  // namespace
}  // namespace quoxel

namespace quoxel {
namespace {

// A board rewritten shorter in place (a second hard link) keeps its undo in
// the journal without ever holding the old board in memory: within a
// companion's 64 MB of address space, 48 MB of old bytes are journaled and
// put back.
TEST(ImportJournal, AnInPlaceRewriteJournalsABigBoardInBoundedMemory) {
  if (emulated()) GTEST_SKIP() << "48 MB through an emulator: the native run covers it";
  if (!testing::address_space_limit_applies()) GTEST_SKIP() << "no address space limit applies in this build";
  ScratchDir dir;
  std::string big;
  for (long n = 1; big.size() < (48u << 20); ++n) {
    big += std::to_string(n) + ":\r\nAn old saying that fills the board up\r\nby its author\r\n\r\n";
  }
  write_file(dir.file("quoxel.dat"), big);
  ::link(dir.file("quoxel.dat").c_str(), dir.file("other.dat").c_str());
  write_file(dir.file("quoxel.cfg"), old_config);
  write_file(dir.file("in.txt"), "First new.\nSecond new.\n");
  const RunResult killed = testing::run_program(
      testing::bounded(import_as(0, {"QUOXEL_FAULT_SIGNAL=rename:1:SIGKILL"}, {"--count", "in.txt"})), dir.path,
      plain_env());
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
  const RunResult back = testing::run_program(testing::bounded({QUOXEL_IMPORT_BINARY, "--recover"}), dir.path, plain_env());
  EXPECT_EQ(back.exit_status, 0) << back.err;
  EXPECT_TRUE(read_file(dir.file("quoxel.dat")) == big) << "the old board is not back";
  const RunResult run = testing::run_program(testing::bounded({QUOXEL_IMPORT_BINARY, "--count", "in.txt"}), dir.path, plain_env());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(read_file(dir.file("other.dat")), new_quotes);
}

}  // namespace
}  // namespace quoxel

namespace quoxel {
namespace {

// Two boards that share one quote file through symbolic links into a third
// folder: the import of one, stopped while it holds that folder's lock,
// does not lose the other's sayings, which waits for it (however long) and
// numbers on after it.
TEST(ImportJournal, ALinkedQuoteFileIsChangedOnlyUnderItsFoldersLock) {
  ScratchDir root;
  ScratchDir elsewhere;
  const std::string shared = root.file("shared");
  std::filesystem::create_directory(shared);
  write_file(shared + "/quoxel.dat", old_quotes);
  for (const char* board : {"one", "two"}) {
    const std::string dir = root.file(board);
    std::filesystem::create_directory(dir);
    ::symlink("../shared/quoxel.dat", (dir + "/quoxel.dat").c_str());
    write_file(dir + "/quoxel.cfg", old_config);
    write_file(dir + "/in.txt", std::string("Board ") + board + " first.\nBoard " + board + " second.\n");
  }
  // Stopped right before it gives the old file its second name: its new
  // file complete, the shared folder's lock held.
  auto first = in_background(import_as(0, {"QUOXEL_FAULT_SIGNAL=linkat:1:SIGSTOP"}, {"--append", "in.txt"},
                                       elsewhere.file("pid")),
                             root.file("one"));
  const pid_t pid = pid_in(elsewhere.file("pid"));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(stopped(pid));
  // Its five seconds pass in milliseconds.
  auto second = in_background({"env", "LD_PRELOAD=" QUOXEL_FAULT_SHIM, "QUOXEL_FAULT_FAST_CLOCK=1",
                               QUOXEL_IMPORT_BINARY, "--append", "in.txt"},
                              root.file("two"));
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(emulated() ? 4000 : 1000)), std::future_status::timeout)
      << "the second import did not wait for the shared folder's lock";
  ::kill(pid, SIGCONT);
  const RunResult one = first.get();
  const RunResult two = second.get();
  EXPECT_EQ(one.exit_status, 0) << one.err;
  EXPECT_EQ(two.exit_status, 0) << two.err;
  EXPECT_NE(one.err.find("imported 2 sayings as 2-3"), std::string::npos) << one.err;
  EXPECT_NE(two.err.find("imported 2 sayings as 4-5"), std::string::npos) << two.err;
  EXPECT_EQ(read_file(shared + "/quoxel.dat"),
            old_quotes + "\r\n2:\r\nBoard one first.\r\n\r\n\r\n3:\r\nBoard one second.\r\n\r\n\r\n4:\r\nBoard two "
                         "first.\r\n\r\n\r\n5:\r\nBoard two second.\r\n\r\n");
}

}  // namespace
}  // namespace quoxel

namespace quoxel {
namespace {

// A host's board in a group-writable folder, its quote file with a second
// hard link in the host's own 0700 folder (so written in place, and
// journaled byte for byte), left hot by a kill.
void make_hot_linked_board(const ScratchDir& dir, const std::string& private_copy,
                           const std::vector<std::string>& import_args = {"--count", "in.txt"},
                           const std::string& kill_at = "rename:1") {
  std::filesystem::create_directories(dir.file("board"));
  std::filesystem::create_directories(std::filesystem::path(private_copy).parent_path());
  write_file(dir.file("board/quoxel.dat"), old_quotes);
  write_file(dir.file("board/quoxel.cfg"), old_config);
  write_file(dir.file("board/in.txt"), "Short new.\n");
  ::link(dir.file("board/quoxel.dat").c_str(), private_copy.c_str());
  for (const std::string& name : {dir.file("board"), dir.file("board/quoxel.dat"), dir.file("board/quoxel.cfg"),
                                  dir.file("board/in.txt"), std::filesystem::path(private_copy).parent_path().string()}) {
    ::chown(name.c_str(), host_uid, board_gid);
  }
  ::chmod(dir.file("board").c_str(), 02775);
  ::chmod(std::filesystem::path(private_copy).parent_path().c_str(), 0700);
  ::chmod(dir.path.c_str(), 0755);
  std::vector<std::string> args = {"-C", "board"};
  args.insert(args.end(), import_args.begin(), import_args.end());
  const RunResult killed = import_run(dir, host_uid, args, {"QUOXEL_FAULT_SIGNAL=" + kill_at + ":SIGKILL"});
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
  ASSERT_TRUE(testing::file_exists(dir.file("board/.quoxel-journal")));
}

// The journal the host's --recover looked at and found its own is the one
// it carries out: another account of the group that swaps its own file in
// under the name meanwhile (same layout, its bytes in the tail) writes
// nothing into the host's files, not even through the quote file's second
// link in the host's own folder.
TEST(ImportJournal, AJournalSwappedAfterTheLookIsNotCarriedOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a second and a third account";
  // The first open after the journal's, from a run that carries it out:
  // the look is over by then.
  ScratchDir rehearsal;
  make_hot_linked_board(rehearsal, rehearsal.file("private/keep.dat"));
  const std::string log = rehearsal.file("board/calls");
  const RunResult logged = import_run(rehearsal, host_uid, {"-C", "board", "--recover"},
                                      {"QUOXEL_FAULT_LOG=" + log});
  ASSERT_EQ(logged.exit_status, 0) << logged.err;
  int opens = 0;
  int after_look = 0;
  bool looked = false;
  std::istringstream calls(read_file(log));
  for (std::string line; std::getline(calls, line) && after_look == 0;) {
    if (!line.starts_with("open ")) continue;
    ++opens;
    if (looked) after_look = opens;
    looked = looked || line.ends_with(" .quoxel-journal");
  }
  ASSERT_GT(after_look, 0) << read_file(log);

  ScratchDir dir;
  ScratchDir elsewhere;
  const std::string keep = dir.file("private/keep.dat");
  make_hot_linked_board(dir, keep);
  std::string forged = read_file(dir.file("board/.quoxel-journal"));
  const std::size_t tail = forged.size() - std::string("end 0123456789abcdef\n").size() - old_quotes.size();
  forged.replace(tail, old_quotes.size(), std::string(old_quotes.size(), 'X'));
  write_file(dir.file("board/.forged"), forged);
  ::chown(dir.file("board/.forged").c_str(), intruder_uid, board_gid);
  ::chmod(dir.file("board/.forged").c_str(), 0644);
  auto recover = in_background(import_as(host_uid, {"QUOXEL_FAULT_SIGNAL=open:" + std::to_string(after_look) + ":SIGSTOP"},
                                         {"-C", "board", "--recover"}, elsewhere.file("pid")),
                               dir.path);
  const pid_t pid = pid_in(elsewhere.file("pid"));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(stopped(pid));
  const RunResult swap = testing::run_program({"setpriv", "--reuid=" + std::to_string(intruder_uid),
                                               "--regid=" + std::to_string(board_gid),
                                               "--groups=" + std::to_string(board_gid), "mv", "board/.forged",
                                               "board/.quoxel-journal"},
                                              dir.path, plain_env());
  ASSERT_EQ(swap.exit_status, 0) << swap.err;
  ::kill(pid, SIGCONT);
  // The host's own journal, looked at, is what puts the board back.
  const RunResult run = recover.get();
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(read_file(keep), old_quotes);
  EXPECT_EQ(read_file(dir.file("board/quoxel.cfg")), old_config);
}

}  // namespace
}  // namespace quoxel

namespace quoxel {
namespace {

// An import into a board with no quote file yet, killed once its new
// quoxel.dat is in (the journal: remove it), then the sysop's own
// quoxel.dat written in its place, on a file system that gives the freed
// inode's number to the next new file: the sysop's file is not the one the
// journal removes.
TEST(ImportJournal, ANewFileUnderAReusedInodeIsNotTheJournals) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), config_lines + "0\r\n");
  write_file(dir.file("in.txt"), "First new.\nSecond new.\n");
  const RunResult killed = import_run(dir, 0, {"--count", "in.txt"}, {"QUOXEL_FAULT_SIGNAL=rename:2:SIGKILL"});
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
  ASSERT_TRUE(testing::file_exists(dir.file(".quoxel-journal")));
  struct stat imported {};
  ASSERT_EQ(::stat(dir.file("quoxel.dat").c_str(), &imported), 0);
  ASSERT_EQ(read_file(dir.file("quoxel.dat")), new_quotes);
  ::unlink(dir.file("quoxel.dat").c_str());
  const std::string own = "1:\r\nThe sysop's own saying,\r\nwritten by hand\r\n";
  bool reused = false;
  for (int n = 0; n < 64 && !reused; ++n) {
    const std::string name = dir.file("new" + std::to_string(n));
    write_file(name, own);
    struct stat made {};
    reused = ::stat(name.c_str(), &made) == 0 && made.st_ino == imported.st_ino;
    if (reused) ::rename(name.c_str(), dir.file("quoxel.dat").c_str());
  }
  for (int n = 0; n < 64; ++n) ::unlink(dir.file("new" + std::to_string(n)).c_str());
  if (!reused) GTEST_SKIP() << "this file system gave the freed inode's number to no new file";
  const RunResult run = import_run(dir, 0, {"--recover"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(read_file(dir.file("quoxel.dat")), own);
  EXPECT_EQ(read_file(dir.file("quoxel.cfg")), config_lines + "0\r\n");
}

}  // namespace
}  // namespace quoxel

namespace quoxel {
namespace {

// Another account's file under the old file's fixed second name, in a
// sticky shared folder where the host may not remove it: the host's import
// changes nothing and says which file stands in its way, whose it is and
// what to do, not only "Operation not permitted".
TEST(ImportJournal, AnotherAccountsFileUnderTheSecondNameIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a second and a third account";
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a plain file");
    ScratchDir dir;
    own_board(dir, host_uid, 01777);
    ::chown(dir.path.c_str(), 0, 0);
    const std::string planted = dir.file(".quoxel-old-quoxel.dat");
    if (fifo) {
      ::mkfifo(planted.c_str(), 0644);
    } else {
      write_file(planted, "the intruder's\n");
    }
    ::chown(planted.c_str(), intruder_uid, board_gid);
    const RunResult run = testing::run_program(
        testing::bounded(import_as(host_uid, {}, {"--append", "--count", "in.txt"})), dir.path, plain_env());
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_NE(run.err.find(".quoxel-old-quoxel.dat stands, a file of account 2002's"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was changed: look at it, then remove it"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir.file("quoxel.dat")), old_quotes);
    EXPECT_EQ(read_file(dir.file("quoxel.cfg")), old_config);
    EXPECT_FALSE(testing::file_exists(dir.file(".quoxel-journal")));
  }
}

}  // namespace
}  // namespace quoxel

namespace quoxel {
namespace {

// quoxel-check -C over an interrupted board: the command it advises names
// a plain folder as given, but never puts a name that a shell would read
// as more than a name (a ";", "$", a quote) into a command line to paste.
TEST(ImportJournal, TheAdvisedCommandNeverCarriesAShellCommand) {
  struct Case {
    const char* folder;
    const char* advised;
  };
  const Case cases[] = {
      {"cedar-board_2.0", "quoxel-import -C cedar-board_2.0 --recover puts"},
      {"b;touch${IFS}PWNED", "quoxel-import --recover, run in the board's folder b;touch${IFS}PWNED, puts"},
      {"b$(id)", "quoxel-import --recover, run in the board's folder b$(id), puts"},
      {"it's here", "quoxel-import --recover, run in the board's folder 'it\\'s here', puts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const ScratchDir board_parent;
    const std::string board = board_parent.file(c.folder);
    std::filesystem::create_directory(board);
    write_file(board + "/quoxel.dat", old_quotes);
    write_file(board + "/quoxel.cfg", old_config);
    write_file(board + "/in.txt", "First new.\n");
    const RunResult killed = testing::run_program(
        import_as(0, {"QUOXEL_FAULT_SIGNAL=rename:1:SIGKILL"}, {"--count", "in.txt"}), board, plain_env());
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    const RunResult check = testing::run_program({QUOXEL_CHECK_BINARY, "-C", c.folder}, board_parent.path, plain_env());
    EXPECT_NE(check.out.find(c.advised), std::string::npos) << check.out;
  }
}

}  // namespace
}  // namespace quoxel

namespace quoxel {
namespace {

// A hot journal carried out whose removal then fails (the host's folder
// made read-only since): the board's files are back, and the line says so
// and what is left to do, rather than that the old journal could not be
// put back from itself.
TEST(ImportJournal, AJournalThatCannotGoAfterItsUndoIsSaidToBeSpent) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a second account";
  ScratchDir dir;
  // Only quoxel.dat, appended to in place: its length alone is to put back.
  make_hot_linked_board(dir, dir.file("private/keep.dat"), {"--append", "in.txt"}, "ftruncate:1");
  ::chmod(dir.file("board").c_str(), 02555);
  const RunResult run = import_run(dir, host_uid, {"-C", "board", "--recover"});
  ::chmod(dir.file("board").c_str(), 02775);
  EXPECT_EQ(run.exit_status, 2) << run.err;
  EXPECT_EQ(run.err.find("back from .quoxel-journal"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot remove .quoxel-journal"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("quoxel.dat and quoxel.cfg are back as they were"), std::string::npos) << run.err;
  EXPECT_EQ(read_file(dir.file("private/keep.dat")), old_quotes);
}

}  // namespace
}  // namespace quoxel

namespace quoxel {
namespace {

// -C naming what is no folder to enter: one plain line that names it once,
// as quoxel-check gives it.
TEST(ImportJournal, AFolderThatCannotBeEnteredIsNamedOnce) {
  ScratchDir dir;
  ::mkfifo(dir.file("fifo").c_str(), 0600);
  write_file(dir.file("plain"), "");
  const std::pair<const char*, const char*> cases[] = {
      {"fifo", "quoxel-import: cannot enter fifo: Not a directory\n"},
      {"plain", "quoxel-import: cannot enter plain: Not a directory\n"},
      {"missing", "quoxel-import: cannot enter missing: No such file or directory\n"},
  };
  for (const auto& [folder, said] : cases) {
    SCOPED_TRACE(folder);
    const RunResult run = testing::run_program(testing::bounded({QUOXEL_IMPORT_BINARY, "-C", folder, "--recover"}),
                                               dir.path, plain_env());
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_EQ(run.err, said);
  }
}

}  // namespace
}  // namespace quoxel
