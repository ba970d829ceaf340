// SPDX-License-Identifier: MIT
// Every file system call of a run made to fail in turn, through a preloaded
// library, on the real binary on a terminal: whatever fails, the run keeps
// its contract. The exit status and the reason line tell the truth, each
// screen is whole-new or untouched, nothing is left in the folder, and the
// terminal's modes come back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "expected_screens.h"
#include "pty_session.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::write_file;

constexpr int host = 2003;  // owner of the screens, so that a run as root gives them away

// Longer than the new screens: a write in place must cut them.
const std::string old_mono = "yesterday's mono " + std::string(3000, 'm');
const std::string old_ansi = "yesterday's ansi " + std::string(3000, 'a');

const std::vector<std::string> usual_names = {"QUOTES.ANS", "QUOTES.ASC", "quoxel.cfg", "quoxel.dat"};
const char* const errors[] = {"ENOSPC", "EIO", "EACCES", "EPERM", "EXDEV", "EBUSY", "EOPNOTSUPP"};

struct LoggedCall {
  std::string call;
  bool failed = false;
  std::string result;  // a number, or the reason of a failure
  std::string detail;  // the path, the descriptor, or both names
};

std::vector<LoggedCall> read_log(const std::string& path) {
  std::vector<LoggedCall> calls;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) {
    LoggedCall c;
    const std::size_t first = line.find(' ');
    c.call = line.substr(0, first);
    if (line[first + 1] == '-') {
      c.failed = true;
      // The reason has spaces; the detail is what follows the known reason.
      c.detail = line.substr(first + 2);
      for (const char* reason : {"No space left on device", "Input/output error", "Permission denied",
                                 "Operation not permitted", "Invalid cross-device link", "Device or resource busy",
                                 "Operation not supported"}) {
        if (c.detail.starts_with(reason)) {
          c.result = reason;
          c.detail = c.detail.substr(std::string(reason).size() + 1);
        }
      }
    } else {
      const std::size_t second = line.find(' ', first + 1);
      c.result = line.substr(first + 1, second - first - 1);
      c.detail = second == std::string::npos ? "" : line.substr(second + 1);
    }
    calls.push_back(c);
  }
  return calls;
}

void prepare_board(const ScratchDir& dir) {
  write_file(dir.file("quoxel.cfg"), "Cedar Hollow Exchange\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n");
  write_file(dir.file("quoxel.dat"), "1:\r\nSlow water\r\nstill fills the well.\r\n");
  write_file(dir.file("QUOTES.ASC"), old_mono);
  write_file(dir.file("QUOTES.ANS"), old_ansi);
  if (::geteuid() == 0) {
    for (const char* name : {"QUOTES.ASC", "QUOTES.ANS"}) ::chown(dir.file(name).c_str(), host, host);
  }
}

struct Injection {
  std::string fault;   // QUOXEL_FAULT, or empty
  bool no_tmpfile = false;
  std::string quotes;  // the quote file, if not the usual one
  long cut_at_map = 0;  // QUOXEL_FAULT_CUT_AT_MAP, or 0
  std::string mono_folder;  // a folder of the board's for the MONO screen, if any
  std::string signal;       // QUOXEL_FAULT_SIGNAL, or empty
  bool mono_linked = false; // QUOTES.ASC has a second name, QUOTES.LNK: written in place
};

struct Outcome {
  testing::PtyResult run;
  std::vector<LoggedCall> calls;
  std::string mono;
  std::string ansi;
  std::vector<std::string> names;
};

Outcome run_with(const Injection& injection) {
  ScratchDir dir;
  prepare_board(dir);
  if (!injection.quotes.empty()) write_file(dir.file("quoxel.dat"), injection.quotes);
  if (!injection.mono_folder.empty()) {
    ::mkdir(dir.file(injection.mono_folder).c_str(), 0755);
    write_file(dir.file("quoxel.cfg"),
               "Cedar Hollow Exchange\r\n\r\n" + injection.mono_folder + "/QUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n");
  }
  ScratchDir log_dir;
  const std::string log = log_dir.file("calls");
  // The day is 5 March 1995, and the monotonic clock runs a thousand times
  // fast, so that the trap's wait takes milliseconds.
  std::vector<std::string> env = {"TZ=UTC0", "NO_FAKE_STAT=1", "FAKETIME=1995-03-05 12:00:00",
                                  "FAKETIME_DONT_FAKE_MONOTONIC=1", "TERM=xterm", "QUOXEL_FAULT_FAST_CLOCK=1",
                                  std::string("LD_PRELOAD=") + QUOXEL_FAULT_SHIM + ":" + QUOXEL_FAKETIME_LIB,
                                  "QUOXEL_FAULT_LOG=" + log};
  if (injection.mono_linked) ::link(dir.file("QUOTES.ASC").c_str(), dir.file("QUOTES.LNK").c_str());
  if (!injection.fault.empty()) env.push_back("QUOXEL_FAULT=" + injection.fault);
  if (!injection.signal.empty()) env.push_back("QUOXEL_FAULT_SIGNAL=" + injection.signal);
  if (injection.no_tmpfile) env.push_back("QUOXEL_FAULT_NO_TMPFILE=1");
  if (injection.cut_at_map != 0) env.push_back("QUOXEL_FAULT_CUT_AT_MAP=" + std::to_string(injection.cut_at_map));
  for (std::string& option : testing::sanitizer_options()) env.push_back(std::move(option));
  Outcome outcome;
  outcome.run = testing::run_in_pty({testing::quoxel_command(), dir.path, env, "", {}});
  outcome.calls = read_log(log);
  outcome.mono = read_file(dir.file("QUOTES.ASC"));
  outcome.ansi = read_file(dir.file("QUOTES.ANS"));
  outcome.names = testing::names_in(dir.path);
  return outcome;
}

std::map<std::string, int> count_calls(const std::vector<LoggedCall>& calls) {
  std::map<std::string, int> counts;
  for (const LoggedCall& c : calls) ++counts[c.call];
  return counts;
}

// The lines the run wrote to standard error, as they came out on the
// terminal: "quoxel: ...".
std::vector<std::string> message_lines(const std::string& output) {
  std::vector<std::string> lines;
  for (std::size_t at = output.find("quoxel: "); at != std::string::npos; at = output.find("quoxel: ", at + 1)) {
    lines.push_back(output.substr(at, output.find('\n', at) - at));
  }
  return lines;
}

// A quote file large enough to be read through mapped windows, cut short by
// the sysop just after a window was mapped: the rest of that window is gone
// from the file, and reading it would be a bus error. The run ends in the
// trap instead, with the old screens. A file of 3.2 MB has two windows, the
// second shorter; one of 20 MB has ten.
TEST(Injection, AQuoteFileCutShortWhileItIsReadEndsInTheTrap) {
  const struct {
    std::size_t size;
    std::vector<long> maps;
  } files[] = {{3'200'000, {1, 2}}, {20 * 1024 * 1024, {1, 2, 7}}};
  for (const auto& file : files) {
    std::string quotes = "1:\r\nSlow water\r\nstill fills the well.\r\n";
    for (int n = 2; quotes.size() < file.size; ++n) {
      quotes += std::to_string(n) + ":\r\nA line of sayings to pass\r\nand one more to pass\r\n";
    }
    SCOPED_TRACE(std::to_string(quotes.size()) + " bytes");
    const Outcome whole = run_with({"", false, quotes, 0, "", "", false});
    ASSERT_EQ(whole.run.exit_status, 0) << whole.run.output;
    EXPECT_EQ(whole.mono, testing::expected_mono_screen(testing::cedar_hollow()));
    for (const long map : file.maps) {
      SCOPED_TRACE("cut after mapping " + std::to_string(map));
      const Outcome outcome = run_with({"", false, quotes, map, "", "", false});
      ASSERT_EQ(outcome.run.exit_status, 1) << "signal " << outcome.run.signal << "\n" << outcome.run.output;
      const std::vector<std::string> lines = message_lines(outcome.run.output);
      ASSERT_FALSE(lines.empty()) << outcome.run.output;
      EXPECT_TRUE(lines.back().starts_with("quoxel: cannot read quoxel.dat: the file was cut short while it was read"))
          << lines.back();
      EXPECT_EQ(outcome.mono, old_mono);
      EXPECT_EQ(outcome.ansi, old_ansi);
      EXPECT_EQ(outcome.names, usual_names);
      EXPECT_TRUE(outcome.run.modes_after.c_lflag & ECHO);
    }
  }
}

// The run without a fault: every step's call is there, in the order that
// makes the screens durable: each screen synced before its rename, and the
// folder they share synced once, after both renames.
TEST(Injection, AnUnfaultedRunSyncsBeforeEachRenameAndTheFolderAfterBoth) {
  for (const bool no_tmpfile : {false, true}) {
    SCOPED_TRACE(no_tmpfile ? "named temporary files" : "unnamed temporary files");
    const Outcome outcome = run_with({"", no_tmpfile, "", 0, "", "", false});
    ASSERT_EQ(outcome.run.exit_status, 0) << outcome.run.output;
    EXPECT_TRUE(testing::same_bytes(testing::expected_mono_screen(testing::cedar_hollow()), outcome.mono));
    std::vector<std::string> order;
    for (const LoggedCall& c : outcome.calls) {
      if (c.call == "fsync" || c.call == "rename" || c.call == "linkat") order.push_back(c.call);
    }
    const std::vector<std::string> each_screen =
        no_tmpfile ? std::vector<std::string>{"fsync", "rename"} : std::vector<std::string>{"fsync", "linkat", "rename"};
    std::vector<std::string> expected = each_screen;
    expected.insert(expected.end(), each_screen.begin(), each_screen.end());
    expected.push_back("fsync");
    EXPECT_EQ(order, expected);
  }
  // Screens in two folders: each folder is synced.
  const Outcome apart = run_with({"", false, "", 0, "mono", "", false});
  ASSERT_EQ(apart.run.exit_status, 0) << apart.run.output;
  std::vector<std::string> order;
  for (const LoggedCall& c : apart.calls) {
    if (c.call == "fsync" || c.call == "rename") order.push_back(c.call);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"fsync", "rename", "fsync", "rename", "fsync", "fsync"}));
}

// Written in place (a screen with a second name), the new screen goes in
// with one write and the old one is cut to its length by the very next
// call: a kill can leave the old tail after the new bytes only in that
// moment.
TEST(Injection, InPlaceTheCutFollowsTheOneWriteAtOnce) {
  const Outcome outcome = run_with({"", false, "", 0, "", "", true});
  ASSERT_EQ(outcome.run.exit_status, 0) << outcome.run.output;
  const std::string new_mono = testing::expected_mono_screen(testing::cedar_hollow());
  EXPECT_TRUE(testing::same_bytes(new_mono, outcome.mono));
  std::string screen_fd;
  for (const LoggedCall& c : outcome.calls) {
    if (c.call == "open" && c.detail == "QUOTES.ASC" && !c.failed) screen_fd = c.result;
  }
  ASSERT_FALSE(screen_fd.empty());
  std::vector<std::string> after_first_write;
  bool written = false;
  for (const LoggedCall& c : outcome.calls) {
    const bool on_screen = c.detail == screen_fd || c.detail.starts_with(screen_fd + " ");
    if (c.call == "write" && on_screen && !written) {
      written = true;
      EXPECT_EQ(c.result, std::to_string(new_mono.size())) << "the whole screen in one write";
      continue;
    }
    if (written) after_first_write.push_back(c.call + " " + c.detail);
  }
  ASSERT_FALSE(after_first_write.empty());
  EXPECT_EQ(after_first_write.front(), "ftruncate " + screen_fd + " " + std::to_string(new_mono.size()));
}

// Without O_TMPFILE the temporary file has a name for the whole write: an
// interrupting signal at any point of it removes the file, and each screen
// is yesterday's or today's.
TEST(Injection, ASignalWhileANamedTemporaryExistsRemovesIt) {
  const struct {
    const char* signal;
    int number;
    bool mono_new;
  } cases[] = {
      {"write:1:SIGTERM", SIGTERM, false},  // the MONO screen's write
      {"fsync:1:SIGINT", SIGINT, false},    // the MONO screen's sync
      {"fsync:2:SIGHUP", SIGHUP, true},     // the ANSI screen's, after the MONO rename
      {"rename:1:SIGTERM", SIGTERM, true},  // comes while the rename is under way: it ends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    const Outcome outcome = run_with({"", true, "", 0, "", c.signal, false});
    EXPECT_EQ(outcome.run.signal, c.number) << outcome.run.output;
    EXPECT_EQ(outcome.names, usual_names);
    EXPECT_EQ(outcome.mono, c.mono_new ? testing::expected_mono_screen(testing::cedar_hollow()) : old_mono);
    EXPECT_EQ(outcome.ansi, old_ansi);
  }
}

// quoxel-import writes both files whole and syncs them, renames both, then
// syncs the folder they share, so that the new pair survives a power cut.
TEST(Injection, QuoxelImportSyncsTheFolderAfterBothRenames) {
  for (const bool no_tmpfile : {false, true}) {
    SCOPED_TRACE(no_tmpfile ? "named temporary files" : "unnamed temporary files");
    ScratchDir dir;
    write_file(dir.file("quoxel.cfg"), "Cedar Hollow Exchange\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n");
    write_file(dir.file("quoxel.dat"), "1:\r\nSlow water\r\nstill fills the well.\r\n");
    write_file(dir.file("new.txt"), "A new one.\n");
    ScratchDir log_dir;
    const std::string log = log_dir.file("calls");
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + QUOXEL_FAULT_SHIM, "QUOXEL_FAULT_LOG=" + log};
    if (no_tmpfile) env.push_back("QUOXEL_FAULT_NO_TMPFILE=1");
    for (std::string& option : testing::sanitizer_options()) env.push_back(std::move(option));
    const testing::RunResult run =
        testing::run_program({QUOXEL_IMPORT_BINARY, "--append", "--count", "new.txt"}, dir.path, env);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(read_file(dir.file("quoxel.cfg")).find("\r\n2\r\n"), std::string::npos);
    // The folder's handle, and each new file's: quoxel.dat's first.
    std::string folder_fd;
    std::map<std::string, std::string> file_of;
    std::vector<std::string> order;
    for (const LoggedCall& c : read_log(log)) {
      if (c.call == "open" && !c.failed && c.detail == "." && folder_fd.empty()) folder_fd = c.result;
      if (c.call == "open" && !c.failed && (c.detail == ". O_TMPFILE" || c.detail.starts_with(".quoxel-"))) {
        file_of[c.result] = file_of.empty() ? "quoxel.dat" : "quoxel.cfg";
      }
      if (c.call == "rename") order.push_back("rename " + c.detail.substr(c.detail.rfind(' ') + 1));
      if (c.call == "fsync") order.push_back("fsync " + (c.detail == folder_fd ? "folder" : file_of[c.detail]));
    }
    // Both files synced before the first rename (a file may be synced again
    // at its rename, which finds nothing left to write); the folder after
    // the last.
    const auto is_rename = [](const std::string& c) { return c.starts_with("rename"); };
    const auto first_rename = std::find_if(order.begin(), order.end(), is_rename);
    for (const char* synced : {"fsync quoxel.dat", "fsync quoxel.cfg"}) {
      EXPECT_NE(std::find(order.begin(), first_rename, synced), first_rename) << ::testing::PrintToString(order);
    }
    std::vector<std::string> renames;
    std::copy_if(order.begin(), order.end(), std::back_inserter(renames), is_rename);
    EXPECT_EQ(renames, (std::vector<std::string>{"rename quoxel.dat", "rename quoxel.cfg"}));
    const auto last_rename = std::find(order.begin(), order.end(), "rename quoxel.cfg");
    EXPECT_NE(std::find(last_rename, order.end(), "fsync folder"), order.end()) << ::testing::PrintToString(order);
  }
}

struct InjectionCase {
  const char* call;
  bool no_tmpfile;
};

void PrintTo(const InjectionCase& c, std::ostream* out) {
  *out << c.call << (c.no_tmpfile ? " without O_TMPFILE" : "");
}

class FailingCall : public ::testing::TestWithParam<InjectionCase> {};

// One kind of call at a time, so that the cases run side by side: every
// call of that kind in a run, with each errno that matters.
TEST_P(FailingCall, KeepsTheContract) {
  const std::string call = GetParam().call;
  const bool no_tmpfile = GetParam().no_tmpfile;
  const int count = count_calls(run_with({"", no_tmpfile, "", 0, "", "", false}).calls)[call];
  if (call == "fchown" && ::geteuid() != 0) GTEST_SKIP() << "only a run as root gives a file away";
  if (call == "linkat" && no_tmpfile) {
    EXPECT_EQ(count, 0) << "a named temporary file needs no link";
    return;
  }
  ASSERT_GT(count, 0) << "the run makes no " << call << " call for the seam to fail";
  for (int nth = 1; nth <= count; ++nth) {
    for (const char* error : errors) {
      const std::string fault = call + ":" + std::to_string(nth) + ":" + error;
      SCOPED_TRACE(fault + (no_tmpfile ? " without O_TMPFILE" : ""));
      const Outcome outcome = run_with({fault, no_tmpfile, "", 0, "", "", false});
      const testing::PtyResult& run = outcome.run;
      // The call that was made to fail: the nth of its kind, if the run got there.
      auto failed = outcome.calls.end();
      int seen = 0;
      for (auto c = outcome.calls.begin(); c != outcome.calls.end(); ++c) {
        if (c->call == call && ++seen == nth) failed = c;
      }
      const bool hit = failed != outcome.calls.end() && failed->failed;

      // The contract, whatever failed.
      ASSERT_TRUE(run.exit_status == 0 || run.exit_status == 1) << "signal " << run.signal << "\n" << run.output;
      EXPECT_TRUE(run.modes_after.c_lflag & ICANON);
      EXPECT_TRUE(run.modes_after.c_lflag & ECHO);
      const std::string new_mono = testing::expected_mono_screen(testing::cedar_hollow());
      const std::string new_ansi = testing::expected_ansi_screen(testing::cedar_hollow());
      EXPECT_TRUE(outcome.mono == old_mono || outcome.mono == new_mono) << testing::visible(outcome.mono.substr(0, 80));
      EXPECT_TRUE(outcome.ansi == old_ansi || outcome.ansi == new_ansi) << testing::visible(outcome.ansi.substr(0, 80));
      EXPECT_EQ(outcome.names, usual_names);
      const std::vector<std::string> lines = message_lines(run.output);
      const bool console_write = call == "write" && hit && (failed->detail == "1" || failed->detail == "2");
      if (run.exit_status == 0) {
        EXPECT_EQ(outcome.mono, new_mono);
        EXPECT_EQ(outcome.ansi, new_ansi);
        for (const std::string& line : lines) EXPECT_NE(line.find(": written in place, "), std::string::npos) << line;
      } else if (!console_write) {
        ASSERT_FALSE(lines.empty()) << run.output;
        EXPECT_TRUE(lines.back().starts_with("quoxel: cannot ")) << lines.back();
      }
      if (!hit) {
        EXPECT_EQ(run.exit_status, 0) << run.output;
        continue;
      }

      // What each kind of failure must lead to.
      const std::string& detail = failed->detail;
      const bool to_mono = detail.ends_with("QUOTES.ASC");
      if (call == "fsync" || call == "linkat") {
        EXPECT_EQ(run.exit_status, 1) << "a screen that may not be on the disk was reported written";
      } else if (call == "close" && run.exit_status == 1) {
        // A close that fails comes before the rename: the screen it names is
        // yesterday's, never today's reported as not written.
        ASSERT_FALSE(lines.empty()) << run.output;
        if (lines.back().find("close QUOTES.ASC") != std::string::npos) {
          EXPECT_EQ(outcome.mono, old_mono);
        }
        if (lines.back().find("close QUOTES.ANS") != std::string::npos) {
          EXPECT_EQ(outcome.ansi, old_ansi);
        }
      } else if (call == "flock") {
        EXPECT_EQ(run.exit_status, 0) << "a folder that cannot be locked is written without the lock\n" << run.output;
      } else if (call == "fchown") {
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(lines.size(), 1u) << run.output;
      } else if (call == "rename") {
        const bool refused = std::string(error) == "EXDEV" || std::string(error) == "EBUSY" ||
                             std::string(error) == "EPERM";
        EXPECT_EQ(run.exit_status, refused ? 0 : 1) << run.output;
        if (!refused) {
          EXPECT_EQ(to_mono ? outcome.mono : outcome.ansi, to_mono ? old_mono : old_ansi);
        }
      } else if (call == "write" && !console_write) {
        EXPECT_EQ(run.exit_status, 1) << run.output;
      } else if (call == "open" && (detail == "quoxel.cfg" || detail == "quoxel.dat")) {
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(outcome.mono, old_mono);
        EXPECT_EQ(outcome.ansi, old_ansi);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FailingCall,
    ::testing::Values(InjectionCase{"open", false}, InjectionCase{"write", false}, InjectionCase{"fsync", false},
                      InjectionCase{"close", false}, InjectionCase{"rename", false}, InjectionCase{"linkat", false},
                      InjectionCase{"fchown", false}, InjectionCase{"flock", false}, InjectionCase{"open", true},
                      InjectionCase{"write", true}, InjectionCase{"fsync", true}, InjectionCase{"close", true},
                      InjectionCase{"rename", true}, InjectionCase{"linkat", true}, InjectionCase{"fchown", true},
                      InjectionCase{"flock", true}),
    [](const ::testing::TestParamInfo<InjectionCase>& info) {
      return std::string(info.param.call) + (info.param.no_tmpfile ? "_named" : "_unnamed");
    });

}  // namespace
}  // namespace quoxel
