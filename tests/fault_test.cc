// SPDX-License-Identifier: MIT
// Real faults under the built program: a full disk, refused rights, odd
// targets. Each case checks the exit status, the trap display, what every
// screen file holds afterwards, and that no temporary file is left.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "expected_screens.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::write_file;

// Differs from anything the program writes, so a screen left alone is told apart from one
// rewritten with the same quote.
const std::string old_mono = "yesterday's mono";
const std::string old_ansi = "yesterday's ansi";

// Who runs the program, and under which limit.
enum class Runner { plain, file_size_700, file_size_600, unprivileged };

// One row of the table below. prepare is a plain function pointer, so the lambdas given for it
// cannot capture anything; all they need comes through dir.
struct FaultCase {
  const char* name;
  Runner runner;
  void (*prepare)(const ScratchDir& dir);
  int exit_status;
  const char* mono;  // expected MONO screen: "old", "new", "new cut at 600", or nullptr: not checked
  const char* ansi;
  // Compared as a vector, so order counts: upper case comes before lower case, as in "QUOTES.ASC"
  // before "link.asc".
  std::vector<std::string> names;  // every name in the folder afterwards
};

// Built on call, from inside a test. The expected screens use strings that another source file
// initialises at start-up, and a constant here could be initialised before them.
std::string mono_now() { return testing::expected_mono_screen(testing::cedar_hollow()); }
std::string ansi_now() { return testing::expected_ansi_screen(testing::cedar_hollow()); }

// Fills the folder for a run. The paths go only into the configuration; the two old screens are
// always written as QUOTES.ASC and QUOTES.ANS, so a case that points elsewhere can still check
// them. The board name and quote must match cedar_hollow(), or no new screen would compare equal.
void board(const ScratchDir& dir, const std::string& mono_path, const std::string& ansi_path) {
  write_file(dir.file("quoxel.cfg"), "Cedar Hollow Exchange\r\n\r\n" + mono_path + "\r\n" + ansi_path + "\r\n1\r\n");
  write_file(dir.file("quoxel.dat"), "1:\r\nSlow water\r\nstill fills the well.\r\n");
  write_file(dir.file("QUOTES.ASC"), old_mono);
  write_file(dir.file("QUOTES.ANS"), old_ansi);
}

void usual_board(const ScratchDir& dir) { board(dir, "QUOTES.ASC", "QUOTES.ANS"); }

std::vector<std::string> argv_for(Runner runner) {
  const std::string binary = testing::quoxel_command().front();
  switch (runner) {
    case Runner::plain: return {binary};
    // SIGXFSZ ignored, so that a write past the limit fails with EFBIG as a
    // full disk would fail with ENOSPC, instead of killing the process.
    case Runner::file_size_700: return {"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=700 \"$@\"", "sh", binary};
    // With 600 bytes the 682-byte MONO screen already fails; with 700 it fits and the 812-byte
    // ANSI screen is the first to fail. The "sh" before the binary becomes $0, leaving "$@" as the
    // binary alone.
    case Runner::file_size_600: return {"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=600 \"$@\"", "sh", binary};
    case Runner::unprivileged:
      // Root ignores mode bits, so rights are tried as nobody; the clock
      // library is loaded only past the change of user, whose shared memory
      // nobody could not open.
      if (::geteuid() == 0) return testing::as_user(65534, 65534, {}, {binary});
      // Any other user is already bound by mode bits, even on files of their own.
      return {binary};
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return {binary};
}

const std::vector<std::string> usual_names = {"QUOTES.ANS", "QUOTES.ASC", "quoxel.cfg", "quoxel.dat"};

// Found by GoogleTest through the namespace of FaultCase; without it a failure would show the
// parameter as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, LeavesTheScreensAsTheyShouldBe) {
  const FaultCase& c = GetParam();
  ScratchDir dir;
  ::chmod(dir.path.c_str(), 0777);  // open to nobody
  // Must come before the configuration is read below, since that copy is what the file is held
  // against after the run.
  c.prepare(dir);
  const std::string cfg = read_file(dir.file("quoxel.cfg"));
  std::vector<std::string> env = testing::frozen_clock_env();
  // The same condition as in argv_for, so the preload is dropped from the environment just when
  // as_user starts the binary.
  if (c.runner == Runner::unprivileged && ::geteuid() == 0) env = testing::without_preload(env);
  const testing::RunResult result = testing::run_program(argv_for(c.runner), dir.path, env);

  EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
  const bool trapped = result.out.find("ERROR: Exiting Quoxel.") != std::string::npos;
  // The trap display and a failing exit status must come together: either one without the other
  // fails the test.
  EXPECT_EQ(trapped, c.exit_status != 0) << result.out << result.err;
  // A failed run may not show a "Creating" line at all, even where the MONO screen was finished
  // before the ANSI screen failed.
  EXPECT_EQ(result.out.find("Creating") == std::string::npos, c.exit_status != 0) << result.out;
  // Turns the table's word into bytes. Anything but "old" and "new cut at 600" counts as new, so a
  // misspelt word is compared with the full new screen.
  const auto expect_screen = [&](const char* which, const std::string& path, const std::string& old_bytes,
                                 const std::string& new_bytes) {
    if (!which) return;
    SCOPED_TRACE(path);
    const std::string expected = std::string(which) == "old"              ? old_bytes
                                 : std::string(which) == "new cut at 600" ? new_bytes.substr(0, 600)
                                                                          : new_bytes;
    EXPECT_TRUE(testing::same_bytes(expected, read_file(path)));
  };
  // Reads these two names whatever path the configuration gives: through the symlink QUOTES.ASC is
  // the real target, while for a directory or /dev/null it is a bystander that must stay old.
  expect_screen(c.mono, dir.file("QUOTES.ASC"), old_mono, mono_now());
  expect_screen(c.ansi, dir.file("QUOTES.ANS"), old_ansi, ansi_now());
  // The exact list catches a temporary file left behind as well as a file gone missing.
  EXPECT_EQ(testing::names_in(dir.path), c.names);
  // A directory in place of the configuration has no bytes to compare.
  if (!std::filesystem::is_directory(dir.file("quoxel.cfg"))) {
    EXPECT_EQ(read_file(dir.file("quoxel.cfg")), cfg);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fault,
    ::testing::Values(
        FaultCase{"disk_full_during_mono", Runner::file_size_600, usual_board, 1, "old", "old", usual_names},
        FaultCase{"disk_full_during_ansi", Runner::file_size_700, usual_board, 1, "new", "old", usual_names},
        // Written in place (a second name), a write that fails part-way
        // leaves what was written, cut after it: no tail of the old screen.
        FaultCase{"disk_full_while_writing_in_place", Runner::file_size_600,
                  [](const ScratchDir& dir) {
                    usual_board(dir);
                    // Makes the old screen 3016 bytes, well past the 600 that can be written, so a
                    // tail left uncut would show.
                    write_file(dir.file("QUOTES.ASC"), old_mono + std::string(3000, '.'));
                    ::link(dir.file("QUOTES.ASC").c_str(), dir.file("QUOTES.LNK").c_str());
                  },
                  1, "new cut at 600", "old",
                  {"QUOTES.ANS", "QUOTES.ASC", "QUOTES.LNK", "quoxel.cfg", "quoxel.dat"}},
        FaultCase{"read_only_mono_screen", Runner::unprivileged,
                  [](const ScratchDir& dir) {
                    // The folder itself is open to everyone, so a file could be replaced there by
                    // a rename; the case expects the screen's own mode to be respected all the
                    // same.
                    usual_board(dir);
                    ::chmod(dir.file("QUOTES.ASC").c_str(), 0444);
                  },
                  1, "old", "old", usual_names},
        FaultCase{"read_only_ansi_screen", Runner::unprivileged,
                  [](const ScratchDir& dir) {
                    // MONO is then opened to everyone, so that it succeeds and the refusal comes
                    // from ANSI alone.
                    usual_board(dir);
                    ::chmod(dir.file("QUOTES.ASC").c_str(), 0666);
                    ::chmod(dir.file("QUOTES.ANS").c_str(), 0444);
                  },
                  1, "new", "old", usual_names},
        FaultCase{"mono_path_is_a_directory", Runner::plain,
                  [](const ScratchDir& dir) {
                    board(dir, "screens", "QUOTES.ANS");
                    // The ANSI screen is expected old too: a failure on MONO ends the run before
                    // ANSI is touched.
                    std::filesystem::create_directory(dir.file("screens"));
                  },
                  1, "old", "old",
                  {"QUOTES.ANS", "QUOTES.ASC", "quoxel.cfg", "quoxel.dat", "screens"}},
        FaultCase{"mono_path_through_a_symlink", Runner::plain,
                  [](const ScratchDir& dir) {
                    board(dir, "link.asc", "QUOTES.ANS");
                    // The target is relative to the link's own folder. Replacing the link instead
                    // of following it would leave QUOTES.ASC old and fail the case.
                    std::filesystem::create_symlink("QUOTES.ASC", dir.file("link.asc"));
                  },
                  0, "new", "new",
                  {"QUOTES.ANS", "QUOTES.ASC", "link.asc", "quoxel.cfg", "quoxel.dat"}},
        FaultCase{"dev_null_as_mono_path", Runner::plain,
                  [](const ScratchDir& dir) { board(dir, "/dev/null", "QUOTES.ANS"); }, 0, "old", "new",
                  usual_names},
        FaultCase{"configuration_unreadable", Runner::unprivileged,
                  [](const ScratchDir& dir) {
                    usual_board(dir);
                    ::chmod(dir.file("quoxel.cfg").c_str(), 0);
                  },
                  1, "old", "old", usual_names},
        FaultCase{"quote_file_unreadable", Runner::unprivileged,
                  [](const ScratchDir& dir) {
                    // Both screens are expected old, so the quote file has to be read before
                    // either is written.
                    usual_board(dir);
                    ::chmod(dir.file("quoxel.dat").c_str(), 0);
                  },
                  1, "old", "old", usual_names},
        FaultCase{"configuration_is_a_directory", Runner::plain,
                  [](const ScratchDir& dir) {
                    // Written piece by piece rather than through board(), which would put a
                    // regular file at the name the directory needs.
                    write_file(dir.file("QUOTES.ASC"), old_mono);
                    write_file(dir.file("QUOTES.ANS"), old_ansi);
                    write_file(dir.file("quoxel.dat"), "1:\r\na\r\nb\r\n");
                    std::filesystem::create_directory(dir.file("quoxel.cfg"));
                  },
                  1, "old", "old", usual_names},
        FaultCase{"quote_file_is_a_directory", Runner::plain,
                  [](const ScratchDir& dir) {
                    usual_board(dir);
                    // The file has to go first, because create_directory cannot take a name that a
                    // regular file holds.
                    std::filesystem::remove(dir.file("quoxel.dat"));
                    std::filesystem::create_directory(dir.file("quoxel.dat"));
                  },
                  1, "old", "old", usual_names}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quoxel
