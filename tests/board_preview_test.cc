// SPDX-License-Identifier: MIT
// quoxel-view --board on the built programs: the screens a run would write,
// shown as quoxel-view shows a screen file, and nothing written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "expected_screens.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::same_bytes;
using testing::write_file;

const std::string config = "Cedar Hollow Exchange\r\nspare line\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n5\r\n";
const std::string quotes =
    "1:\r\nSlow water\r\nstill fills the well.\r\n2:\r\nDeep roots\r\noutlast the storm.\r\n"
    "3:\r\nA third\r\nsaying.\r\n4:\r\nThe fourth\r\none.\r\n5:\r\nFive\r\nand last.\r\n";

void make_board(const ScratchDir& dir) {
  write_file(dir.file("quoxel.cfg"), config);
  write_file(dir.file("quoxel.dat"), quotes);
}

testing::RunResult view(const std::vector<std::string>& args, const std::string& dir,
                        const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = {QUOXEL_VIEW_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::run_program(argv, dir, env);
}

// Each name in the folder with its bytes and its modification time.
struct Entry {
  std::string name;
  std::string bytes;
  long long modified_ns;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> listing(const std::string& dir) {
  std::vector<Entry> entries;
  for (const std::string& name : testing::names_in(dir)) {
    struct stat status {};
    ::stat((dir + "/" + name).c_str(), &status);
    entries.push_back({name, read_file(dir + "/" + name),
                       static_cast<long long>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec});
  }
  return entries;
}

// What quoxel-view shows of the two screen files a real run wrote, at the
// same frozen instant, is what the board mode shows; and the board mode
// leaves the folder as it was, yesterday's screens and their times too.
TEST(BoardPreview, ShowsWhatARunWritesAndWritesNothing) {
  for (const char* instant : {"1995-03-05 12:00:00", "2027-02-28 23:59:59", "2031-07-14 00:00:01"}) {
    SCOPED_TRACE(instant);
    const std::vector<std::string> env = testing::frozen_clock_env(instant);
    ScratchDir previewed;
    make_board(previewed);
    write_file(previewed.file("QUOTES.ASC"), "yesterday's mono");
    write_file(previewed.file("QUOTES.ANS"), "yesterday's ansi");
    for (const char* name : {"QUOTES.ASC", "QUOTES.ANS", "quoxel.cfg", "quoxel.dat"}) {
      const struct timespec long_ago[2] = {{1000000, 0}, {1000000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, previewed.file(name).c_str(), long_ago, 0), 0);
    }
    const std::vector<Entry> before = listing(previewed.path);
    const testing::RunResult preview = view({"--board", "-C", previewed.path}, "/", env);
    ASSERT_EQ(preview.exit_status, 0) << preview.err;
    EXPECT_EQ(listing(previewed.path), before);

    ScratchDir ran;
    make_board(ran);
    const testing::RunResult run = testing::run_program(testing::quoxel_command(), ran.path, env);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const testing::RunResult mono = view({"QUOTES.ASC"}, ran.path);
    const testing::RunResult ansi = view({"QUOTES.ANS"}, ran.path);
    ASSERT_EQ(mono.exit_status, 0);
    ASSERT_EQ(ansi.exit_status, 0);
    EXPECT_TRUE(same_bytes(mono.out + ansi.out, preview.out));
  }
}

// A named entry and day: the screens as the documented layout has them,
// shown as quoxel-view shows a file of those bytes.
TEST(BoardPreview, ANamedQuoteAndDay) {
  ScratchDir dir;
  make_board(dir);
  const testing::ScreenInputs inputs{"Cedar Hollow Exchange", "February 29, 2028", "The fourth", "one."};
  write_file(dir.file("expected.asc"), testing::expected_mono_screen(inputs));
  write_file(dir.file("expected.ans"), testing::expected_ansi_screen(inputs));
  const std::string expected = view({"expected.asc"}, dir.path).out + view({"expected.ans"}, dir.path).out;
  const std::vector<Entry> before = listing(dir.path);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--board", "--quote", "4", "--date", "2028-02-29"}, {"--date=2028-02-29", "--quote=4", "--board"}}) {
    SCOPED_TRACE(args.front());
    const testing::RunResult preview = view(args, dir.path, testing::frozen_clock_env());
    EXPECT_EQ(preview.exit_status, 0) << preview.err;
    EXPECT_TRUE(same_bytes(expected, preview.out));
    EXPECT_EQ(preview.err,
              "quoxel-view: entry 4, February 29, 2028: the MONO screen QUOTES.ASC, then the ANSI screen "
              "QUOTES.ANS\n");
  }
  EXPECT_EQ(listing(dir.path), before);
}

TEST(BoardPreview, WrongWordsAreRefused) {
  ScratchDir dir;
  make_board(dir);
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exit_status;
    std::string err;
  } cases[] = {
      {"a day that is not", {"--board", "--date", "2027-02-29"}, 2,
       "quoxel-view: --date takes a day as YYYY-MM-DD, not 2027-02-29\nTry 'quoxel-view --help'.\n"},
      {"a day in another form", {"--board", "--date", "29.02.2028"}, 2,
       "quoxel-view: --date takes a day as YYYY-MM-DD, not 29.02.2028\nTry 'quoxel-view --help'.\n"},
      {"entry 0", {"--board", "--quote", "0"}, 2,
       "quoxel-view: --quote takes an entry's number from 1 to 32767, not 0\nTry 'quoxel-view --help'.\n"},
      {"a sign", {"--board", "--quote", "+3"}, 2,
       "quoxel-view: --quote takes an entry's number from 1 to 32767, not +3\nTry 'quoxel-view --help'.\n"},
      {"--quote without --board", {"--quote", "3", "QUOTES.ASC"}, 2,
       "quoxel-view: --quote goes with --board\nTry 'quoxel-view --help'.\n"},
      {"a file with --board", {"--board", "QUOTES.ASC"}, 2,
       "quoxel-view: --board shows a board, not the file QUOTES.ASC\nTry 'quoxel-view --help'.\n"},
      {"a folder with no board", {"--board", "-C", "/"}, 2,
       "quoxel-view: cannot open quoxel.cfg for reading: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::RunResult run = view(c.args, dir.path, testing::frozen_clock_env());
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  // An entry no run draws (beyond the count) is still shown, and said so.
  const testing::RunResult beyond = view({"--board", "--quote", "9"}, dir.path, testing::frozen_clock_env());
  EXPECT_EQ(beyond.exit_status, 0);
  EXPECT_NE(beyond.err.find("quoxel-view: no run draws entry 9: the count in quoxel.cfg is 5\n"), std::string::npos)
      << beyond.err;
}

}  // namespace
}  // namespace quoxel
