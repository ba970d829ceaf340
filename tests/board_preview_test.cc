// SPDX-License-Identifier: MIT
// quoxel-view --board on the built programs: the screens a run would write,
// shown as quoxel-view shows a screen file, and nothing written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  const std::string hint = "\nTry 'quoxel-view --help'.\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exit_status;
    std::string err;
  } cases[] = {
      {"February 29 of a common year", {"--board", "--date", "2027-02-29"}, 2,
       "quoxel-view: --date: 2027-02-29 is no day: February 2027 has 28 days (2027 is no leap year)" + hint},
      {"February 29 of a century that is no leap year", {"--board", "--date", "2100-02-29"}, 2,
       "quoxel-view: --date: 2100-02-29 is no day: February 2100 has 28 days (2100 is no leap year)" + hint},
      {"February 30 of a leap year", {"--board", "--date", "2028-02-30"}, 2,
       "quoxel-view: --date: 2028-02-30 is no day: February 2028 has 29 days" + hint},
      {"April 31", {"--board", "--date", "2027-04-31"}, 2,
       "quoxel-view: --date: 2027-04-31 is no day: April has 30 days" + hint},
      {"day 0", {"--board", "--date", "2027-04-00"}, 2,
       "quoxel-view: --date: 2027-04-00 has day 00, and days count from 01" + hint},
      {"month 13", {"--board", "--date", "2027-13-01"}, 2, "quoxel-view: --date: 2027-13-01 has no month 13" + hint},
      {"the year 1", {"--board", "--date", "0001-01-01"}, 2,
       "quoxel-view: --date takes a year from 1000 on, not 0001-01-01" + hint},
      {"the year 999", {"--board", "--date", "0999-12-31"}, 2,
       "quoxel-view: --date takes a year from 1000 on, not 0999-12-31" + hint},
      {"a day in another form", {"--board", "--date", "29.02.2028"}, 2,
       "quoxel-view: --date takes a day as YYYY-MM-DD, not 29.02.2028" + hint},
      {"entry beyond the keys", {"--board", "--quote", "32768"}, 2,
       "quoxel-view: --quote takes an entry's number from -32767 to 32767, not 32768" + hint},
      {"entry below the keys", {"--board", "--quote", "-32768"}, 2,
       "quoxel-view: --quote takes an entry's number from -32767 to 32767, not -32768" + hint},
      {"a sign", {"--board", "--quote", "+3"}, 2,
       "quoxel-view: --quote takes an entry's number from -32767 to 32767, not +3" + hint},
      {"--quote without --board", {"--quote", "3", "QUOTES.ASC"}, 2, "quoxel-view: --quote goes with --board" + hint},
      {"--date without --board", {"--date", "2028-02-29", "QUOTES.ASC"}, 2,
       "quoxel-view: --date goes with --board" + hint},
      {"a file with --board", {"--board", "QUOTES.ASC"}, 2,
       "quoxel-view: --board shows a board, not the file QUOTES.ASC" + hint},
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
}

// A named entry that no run on the board draws, by the run's own rule for
// every count: 1 to the count; 1 alone for a count of 0; count + 1 to 0 for
// a negative count, and 1 only when the draw gives exactly 0. The entry is
// shown either way.
TEST(BoardPreview, SaysWhenNoRunDrawsTheEntry) {
  const std::string never = "quoxel-view: no run draws entry ";
  const struct {
    const char* name;
    const char* count;
    const char* entry;
    std::string notice;  // empty: none
  } cases[] = {
      {"the count itself", "5", "5", ""},
      {"the first", "5", "1", ""},
      {"beyond the count", "5", "6", never + "6: the count in quoxel.cfg is 5, so runs draw 1 to 5"},
      {"entry 0 of a positive count", "5", "0", never + "0: the count in quoxel.cfg is 5, so runs draw 1 to 5"},
      {"count 1", "1", "1", ""},
      {"count 0 draws 1", "0", "1", ""},
      {"count 0 never draws 2", "0", "2", never + "2: the count in quoxel.cfg is 0, so every run draws entry 1"},
      {"count -3 draws -2", "-3", "-2", ""},
      {"count -3 draws 0", "-3", "0", ""},
      {"count -3 never draws -3", "-3", "-3", never + "-3: the count in quoxel.cfg is -3, so runs draw -2 to 0"},
      {"count -3 never draws 2", "-3", "2", never + "2: the count in quoxel.cfg is -3, so runs draw -2 to 0"},
      {"count -1 draws 0", "-1", "0", ""},
      {"count -1 never draws -1", "-1", "-1", never + "-1: the count in quoxel.cfg is -1, so runs draw entry 0"},
      {"count -3 draws 1 once in 2^24", "-3", "1",
       "quoxel-view: a run draws entry 1 only when its draw gives exactly 0, once in 16777216 runs: the count in "
       "quoxel.cfg is -3, so runs draw -2 to 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("quoxel.cfg"), "Board\r\nspare\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n" + std::string(c.count) + "\r\n");
    write_file(dir.file("quoxel.dat"), quotes);
    const testing::RunResult run = view({"--board", "--quote", c.entry}, dir.path, testing::frozen_clock_env());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "quoxel-view: entry " + std::string(c.entry) +
                           ", March 05, 1995: the MONO screen QUOTES.ASC, then the ANSI screen QUOTES.ANS\n" +
                           (c.notice.empty() ? "" : c.notice + "\n"));
  }
}

// --date D without --quote draws as a run on day D at the time of day of
// now would: the same screens as a run at that instant writes.
TEST(BoardPreview, ADayDrawsAsARunOnThatDay) {
  std::string many;
  for (int entry = 1; entry <= 500; ++entry) {
    many += std::to_string(entry) + ":\r\nSaying " + std::to_string(entry) + "\r\nits second line.\r\n";
  }
  const std::string board_config = "Cedar Hollow Exchange\r\nspare line\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n500\r\n";
  for (const char* day : {"2031-07-14", "2028-02-29"}) {
    SCOPED_TRACE(day);
    ScratchDir previewed;
    write_file(previewed.file("quoxel.cfg"), board_config);
    write_file(previewed.file("quoxel.dat"), many);
    const testing::RunResult preview =
        view({"--board", "--date", day}, previewed.path, testing::frozen_clock_env("1995-03-05 21:17:43"));
    ASSERT_EQ(preview.exit_status, 0) << preview.err;

    ScratchDir ran;
    write_file(ran.file("quoxel.cfg"), board_config);
    write_file(ran.file("quoxel.dat"), many);
    const testing::RunResult run = testing::run_program(
        testing::quoxel_command(), ran.path, testing::frozen_clock_env(std::string(day) + " 21:17:43"));
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const testing::RunResult mono = view({"QUOTES.ASC"}, ran.path);
    const testing::RunResult ansi = view({"QUOTES.ANS"}, ran.path);
    EXPECT_TRUE(same_bytes(mono.out + ansi.out, preview.out));
  }
}

// Where a run would end in the error trap writing a screen, the preview
// shows the screens, then the run's own reason, and fails; the MONO screen
// is written first, so its reason is the one given when both would fail.
// Nothing is written.
TEST(BoardPreview, EndsAsARunThatCannotWriteAScreen) {
  const std::string trap = "quoxel-view: a run ends in the error trap here: cannot open ";
  const struct {
    const char* name;
    const char* mono;
    const char* ansi;
    std::string reason;  // empty: a run writes both
  } cases[] = {
      {"the MONO screen in a missing folder", "missing/QUOTES.ASC", "QUOTES.ANS",
       trap + "missing/QUOTES.ASC for writing: No such file or directory"},
      {"an empty MONO path", "", "QUOTES.ANS", trap + "'' for writing: No such file or directory"},
      {"the ANSI path a folder", "QUOTES.ASC", "folder", trap + "folder for writing: Is a directory"},
      {"the MONO path inside a file", "quoxel.dat/QUOTES.ASC", "QUOTES.ANS",
       trap + "quoxel.dat/QUOTES.ASC for writing: Not a directory"},
      {"a MONO path that ends in a separator", "folder/", "QUOTES.ANS", trap + "folder/ for writing: Is a directory"},
      {"a file's name with a separator after it", "quoxel.dat/", "QUOTES.ANS",
       trap + "quoxel.dat/ for writing: Not a directory"},
      {"both fail: the MONO one is named", "missing/QUOTES.ASC", "folder",
       trap + "missing/QUOTES.ASC for writing: No such file or directory"},
      {"a screen in a folder that is there", "folder/QUOTES.ASC", "QUOTES.ANS", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("quoxel.cfg"),
               "Board\r\nspare\r\n" + std::string(c.mono) + "\r\n" + std::string(c.ansi) + "\r\n5\r\n");
    write_file(dir.file("quoxel.dat"), quotes);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    const std::vector<Entry> before = listing(dir.path);
    const testing::RunResult run = view({"--board", "--quote", "2"}, dir.path, testing::frozen_clock_env());
    EXPECT_EQ(run.exit_status, c.reason.empty() ? 0 : 1);
    EXPECT_NE(run.out.find("Deep roots"), std::string::npos) << "the screens are shown";
    EXPECT_EQ(run.err, "quoxel-view: entry 2, March 05, 1995: the MONO screen " +
                           std::string(*c.mono ? c.mono : "''") + ", then the ANSI screen " + c.ansi + "\n" +
                           (c.reason.empty() ? "" : c.reason + "\n"));
    EXPECT_EQ(listing(dir.path), before);
    EXPECT_EQ(testing::names_in(dir.file("folder")), std::vector<std::string>{});
  }
}

// The preview by another account than the screens': what a run under it
// could not write (a screen it may not write, a folder it may not create a
// screen in) ends as that run would; a screen it may write in a folder it
// may not is written in place by a run, and is no failure.
TEST(BoardPreview, EndsAsARunOfItsAccountWould) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a second user's files";
  const int other = 65534;
  const std::string trap = "quoxel-view: a run ends in the error trap here: cannot open ";
  const struct {
    const char* name;
    mode_t folder_mode;
    mode_t screen_mode;  // 0: no screen there yet
    std::string reason;  // empty: a run writes both
  } cases[] = {
      {"root's screen in a folder open to all", 0777, 0644, trap + "screens/QUOTES.ASC for writing: Permission denied"},
      {"no screen yet in root's folder", 0755, 0, trap + "screens/QUOTES.ASC for writing: Permission denied"},
      {"a screen open to all in root's folder", 0755, 0666, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    write_file(dir.file("quoxel.cfg"), "Board\r\nspare\r\nscreens/QUOTES.ASC\r\nscreens/QUOTES.ANS\r\n5\r\n");
    write_file(dir.file("quoxel.dat"), quotes);
    ASSERT_EQ(::mkdir(dir.file("screens").c_str(), 0777), 0);
    for (const char* screen : {"screens/QUOTES.ASC", "screens/QUOTES.ANS"}) {
      if (c.screen_mode == 0) continue;
      write_file(dir.file(screen), "yesterday's screen");
      ASSERT_EQ(::chmod(dir.file(screen).c_str(), c.screen_mode), 0);
    }
    ASSERT_EQ(::chmod(dir.file("screens").c_str(), c.folder_mode), 0);
    const std::vector<Entry> before = listing(dir.path);
    const testing::RunResult run =
        testing::run_program(testing::as_user(other, other, {}, {QUOXEL_VIEW_BINARY, "--board", "--quote", "2"}),
                             dir.path, testing::without_preload(testing::frozen_clock_env()));
    EXPECT_EQ(run.exit_status, c.reason.empty() ? 0 : 1) << run.err;
    EXPECT_EQ(run.err, "quoxel-view: entry 2, March 05, 1995: the MONO screen screens/QUOTES.ASC, then the ANSI "
                       "screen screens/QUOTES.ANS\n" +
                           (c.reason.empty() ? "" : c.reason + "\n"));
    EXPECT_EQ(listing(dir.path), before);
  }
}

// A board's file that is not a regular one (a FIFO with no writer, one fed
// for ever, a device) is refused at once, naming what it is.
TEST(BoardPreview, RefusesABoardFileThatIsNoRegularFile) {
  ScratchDir fifos;
  const testing::EndlessFifo entries(fifos.file("entries.fifo"), "1:\r\nSlow water\r\nstill fills the well.\r\n");
  const struct {
    const char* name;
    const char* file;
    std::string target;  // a FIFO with no writer where empty
    std::string reason;
  } cases[] = {
      {"quoxel.cfg a FIFO with no writer", "quoxel.cfg", "", "it is a FIFO, not a regular file"},
      {"quoxel.dat a FIFO with no writer", "quoxel.dat", "", "it is a FIFO, not a regular file"},
      {"quoxel.dat a FIFO fed for ever", "quoxel.dat", entries.path, "it is a FIFO, not a regular file"},
      {"quoxel.dat /dev/zero", "quoxel.dat", "/dev/zero", "it is a device, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    make_board(dir);
    ASSERT_EQ(::unlink(dir.file(c.file).c_str()), 0);
    if (c.target.empty()) {
      ASSERT_EQ(::mkfifo(dir.file(c.file).c_str(), 0600), 0);
    } else {
      ASSERT_EQ(::symlink(c.target.c_str(), dir.file(c.file).c_str()), 0);
    }
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--board"}, {"--board", "--quote", "1"}}) {
      std::vector<std::string> command = {QUOXEL_VIEW_BINARY};
      command.insert(command.end(), args.begin(), args.end());
      const testing::RunResult run = testing::run_program(testing::bounded(command), dir.path, {});
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.exit_status, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "quoxel-view: cannot open " + std::string(c.file) + " for reading: " + c.reason + "\n");
    }
  }
}

}  // namespace
}  // namespace quoxel
