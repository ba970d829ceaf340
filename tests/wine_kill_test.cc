// SPDX-License-Identifier: MIT
// The Windows programs killed outright at every step under wine, as Task
// Manager's End task (TerminateProcess) kills them: the programs' own kill
// points (QUOXEL_TEST_KILL_AT=N ends a run at its N-th call that changes a
// file) take each N in turn until a run ends by itself. After each kill of
// quoxel-import.exe, --recover (or, every other time, the next import)
// leaves the old pair or the new pair whole, and no .quoxel- file but the
// folder's lock file; after each kill of quoxel.exe each screen is
// yesterday's or today's, and the next run leaves only today's.
// (scripts/windows-kill-check kills at random moments, by hand.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "wine_session.h"

namespace quoxel {
namespace {

using testing::RunResult;
using testing::ScratchDir;
using testing::read_file;
using testing::same_bytes;
using testing::write_file;

const std::string windows_build = QUOXEL_WINDOWS_BUILD;
const std::string import_exe = windows_build + "/quoxel-import.exe";
const std::string quoxel_exe = windows_build + "/quoxel.exe";

// The exit code of a run ended at a kill point (base/kill_point_windows.h).
constexpr int killed = 99;
// More steps than any run here takes: a run that still dies at this one
// never ends by itself.
constexpr int most_steps = 80;

std::vector<std::string> env_killed_at(int step) {
  std::vector<std::string> env = testing::wine_session_env();
  if (step > 0) env.push_back("QUOXEL_TEST_KILL_AT=" + std::to_string(step));
  return env;
}

std::string entries(int first, int count, const char* text) {
  std::string out;
  for (int n = first; n < first + count; ++n) {
    if (!out.empty()) out += "\r\n";
    out += std::to_string(n) + ":\r\n" + text + " " + std::to_string(n) + "\r\nby its author\r\n";
  }
  return out;
}

std::string board_config(int count) {
  return "Cedar Hollow Exchange\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n" + std::to_string(count) + "\r\n";
}

// The names a killed run may leave that nothing removes: any .quoxel- but
// the folder's lock file.
std::vector<std::string> leftovers(const std::string& folder) {
  std::vector<std::string> left;
  for (const std::string& name : testing::names_in(folder)) {
    if (name.starts_with(".quoxel-") && name != ".quoxel-lock") left.push_back(name);
  }
  return left;
}

struct ImportCase {
  const char* name;
  bool quotes;  // a quoxel.dat stands before the import
  bool linked;  // it has a second name, and so is written in place
  std::vector<std::string> args;
};

void PrintTo(const ImportCase& c, std::ostream* out) { *out << c.name; }

struct Pair {
  std::string quotes;  // empty: no quoxel.dat
  std::string config;
};

// A board of 40 old entries (or none) and an input of 25 sayings.
Pair make_board(const ScratchDir& dir, const ImportCase& c) {
  const Pair old{c.quotes ? entries(1, 40, "Old saying") : "", board_config(c.quotes ? 40 : 0)};
  write_file(dir.file("quoxel.cfg"), old.config);
  if (c.quotes) write_file(dir.file("quoxel.dat"), old.quotes);
  if (c.linked) std::filesystem::create_hard_link(dir.file("quoxel.dat"), dir.file("linked.dat"));
  std::string sayings;
  for (int n = 0; n < 25; ++n) sayings += "New saying " + std::to_string(n) + ", said well.\n%\n";
  write_file(dir.file("new.txt"), sayings);
  return old;
}

Pair pair_of(const ScratchDir& dir) {
  Pair pair;
  if (std::filesystem::exists(dir.file("quoxel.dat"))) pair.quotes = read_file(dir.file("quoxel.dat"));
  pair.config = read_file(dir.file("quoxel.cfg"));
  return pair;
}

bool same_pair(const Pair& a, const Pair& b) { return a.quotes == b.quotes && a.config == b.config; }

class WineKilledImport : public ::testing::TestWithParam<ImportCase> {};

TEST_P(WineKilledImport, LeavesTheOldPairOrTheNewAfterTheNextRun) {
  const ImportCase& c = GetParam();
  std::vector<std::string> argv = {"wine", import_exe};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  Pair new_pair;
  {
    ScratchDir dir;
    make_board(dir, c);
    const RunResult run = testing::run_program(argv, dir.path, env_killed_at(0));
    ASSERT_EQ(run.exit_status, 0) << run.err;
    new_pair = pair_of(dir);
  }
  int step = 1;
  int recovered = 0;
  for (; step <= most_steps; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    ScratchDir dir;
    const Pair old_pair = make_board(dir, c);
    const RunResult run = testing::run_program(argv, dir.path, env_killed_at(step));
    if (run.exit_status != killed) {
      // Ended by itself: every step came before.
      EXPECT_EQ(run.exit_status, 0) << run.err;
      EXPECT_TRUE(same_pair(pair_of(dir), new_pair));
      EXPECT_EQ(leftovers(dir.path), std::vector<std::string>{});
      break;
    }
    if (step % 2 == 1) {
      const RunResult recover = testing::run_program({"wine", import_exe, "--recover"}, dir.path, env_killed_at(0));
      ASSERT_EQ(recover.exit_status, 0) << recover.err;
      if ((recover.out + recover.err).find("are back as they were") != std::string::npos) ++recovered;
      const Pair now = pair_of(dir);
      EXPECT_TRUE(same_pair(now, old_pair) || same_pair(now, new_pair)) << "neither the old pair nor the new";
    } else {
      // The next import finishes what the kill left first, then imports:
      // the new pair (or, where the kill came after the commit, nothing
      // new to import).
      const RunResult next = testing::run_program(argv, dir.path, env_killed_at(0));
      EXPECT_TRUE(next.exit_status == 0 || next.exit_status == 1) << next.err;
      EXPECT_TRUE(same_pair(pair_of(dir), new_pair)) << "not the new pair after the next import";
    }
    EXPECT_EQ(leftovers(dir.path), std::vector<std::string>{});
    if (c.linked) {
      EXPECT_EQ(read_file(dir.file("linked.dat")), read_file(dir.file("quoxel.dat"))) << "no longer one file";
    }
  }
  EXPECT_LE(step, most_steps) << "the run never ended by itself";
  EXPECT_GT(recovered, 0) << "no kill left a journal to carry out";
  RecordProperty("kill points", step - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineKilledImport,
    ::testing::Values(ImportCase{"replace", true, false, {"--count", "new.txt"}},
                      ImportCase{"append", true, false, {"--append", "--count", "new.txt"}},
                      ImportCase{"in_place", true, true, {"--count", "new.txt"}},
                      ImportCase{"no_quote_file_yet", false, false, {"--count", "new.txt"}}),
    [](const ::testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });

TEST(WineKilledRun, LeavesEachScreenYesterdaysOrTodays) {
  const std::string yesterday_mono = "yesterday's mono\r\n";
  const std::string yesterday_ansi = "yesterday's ansi\r\n";
  const auto make_board = [&](const ScratchDir& dir) {
    write_file(dir.file("quoxel.cfg"), board_config(1));
    write_file(dir.file("quoxel.dat"), "1:\r\nSlow water\r\nstill fills the well.\r\n");
    write_file(dir.file("QUOTES.ASC"), yesterday_mono);
    write_file(dir.file("QUOTES.ANS"), yesterday_ansi);
  };
  // Today's screens: one quote, so that every run draws the same.
  std::string today_mono;
  std::string today_ansi;
  {
    ScratchDir dir;
    make_board(dir);
    const RunResult run = testing::run_program({"wine", quoxel_exe}, dir.path, env_killed_at(0));
    ASSERT_EQ(run.exit_status, 0) << run.err;
    today_mono = read_file(dir.file("QUOTES.ASC"));
    today_ansi = read_file(dir.file("QUOTES.ANS"));
    ASSERT_NE(today_mono, yesterday_mono);
  }
  int step = 1;
  for (; step <= most_steps; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    ScratchDir dir;
    make_board(dir);
    const RunResult run = testing::run_program({"wine", quoxel_exe}, dir.path, env_killed_at(step));
    const std::string mono = read_file(dir.file("QUOTES.ASC"));
    const std::string ansi = read_file(dir.file("QUOTES.ANS"));
    EXPECT_TRUE(mono == yesterday_mono || same_bytes(today_mono, mono)) << "the MONO screen is neither";
    EXPECT_TRUE(ansi == yesterday_ansi || same_bytes(today_ansi, ansi)) << "the ANSI screen is neither";
    if (run.exit_status != killed) {
      EXPECT_EQ(run.exit_status, 0) << run.err;
      EXPECT_EQ(leftovers(dir.path), std::vector<std::string>{});
      break;
    }
    const RunResult next = testing::run_program({"wine", quoxel_exe}, dir.path, env_killed_at(0));
    EXPECT_EQ(next.exit_status, 0) << next.err;
    EXPECT_TRUE(same_bytes(today_mono, read_file(dir.file("QUOTES.ASC"))));
    EXPECT_TRUE(same_bytes(today_ansi, read_file(dir.file("QUOTES.ANS"))));
    EXPECT_EQ(leftovers(dir.path), std::vector<std::string>{}) << "the next run left a killed run's file";
  }
  EXPECT_LE(step, most_steps) << "the run never ended by itself";
  RecordProperty("kill points", step - 1);
}

}  // namespace
}  // namespace quoxel
