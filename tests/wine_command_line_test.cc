// SPDX-License-Identifier: MIT
// The companions' command lines under wine, against the Linux build: the
// getopt_long of mingw-w64's runtime reads every form as glibc's does, and
// the programs answer a wrong word with the same lines.
#include <gtest/gtest.h>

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

// Runs the same arguments through the Linux program and the Windows one under wine, each in its
// own copy of a small board, and compares the two results. The Linux run is the reference: no
// expected text or status is written down, so a case shows that the builds agree, not what the
// answer is.
const std::string windows_build = QUOXEL_WINDOWS_BUILD;

// Drops each CR, not just those before a line feed, so a stray CR in the Windows output goes
// unnoticed.
std::string without_cr(const std::string& text) {
  std::string out;
  for (char byte : text) {
    if (byte != '\r') out += byte;
  }
  return out;
}

void make_board(const ScratchDir& dir) {
  write_file(dir.file("quoxel.cfg"), "Cedar\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n");
  write_file(dir.file("quoxel.dat"), "1:\r\nA saying\r\nline two\r\n");
  write_file(dir.file("in.txt"), "\xC3\x98rsted\n");  // 850 has the letter, 437 has not
  write_file(dir.file("-x"), "\xC3\x98rsted\n");
}

// The forms cover values joined by "=", attached as in "-C.", given as the next word or left out,
// options after the file name, and shortened names. "--codep" is a prefix of --codepage, while
// "--co" also fits --count and so is ambiguous. "-x" names a file only after "--".
TEST(WineCommandLine, FormsReadAsOnLinux) {
  const struct {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {"quoxel-import", {"--codepage=850", "in.txt"}},
      {"quoxel-import", {"in.txt", "--codep", "850"}},
      {"quoxel-import", {"--codepage=850", "--", "-x"}},
      {"quoxel-import", {"-x"}},
      {"quoxel-import", {"--co", "850", "in.txt"}},
      {"quoxel-import", {"in.txt", "--width"}},
      {"quoxel-import", {"--append=yes", "in.txt"}},
      {"quoxel-import", {"-C", ".", "-C", ".", "in.txt"}},
      {"quoxel-check", {"-C."}},
      {"quoxel-check", {"--frob"}},
      {"quoxel-check", {"-C"}},
      {"quoxel-check", {"--vers"}},
      {"quoxel-view", {"--board", "--quote"}},
      {"quoxel-view", {"--board", "--quote=1", "--date", "2027-01-01"}},
  };
  for (const auto& c : cases) {
    std::string name = c.program;
    for (const std::string& arg : c.args) name += " " + arg;
    SCOPED_TRACE(name);
    // Fresh folders for each case, as an import may rewrite quoxel.dat and would otherwise change
    // what the next case starts from.
    ScratchDir linux_dir;
    ScratchDir windows_dir;
    make_board(linux_dir);
    make_board(windows_dir);
    const std::string program = c.program;
    // Any name other than the first two falls through to the viewer, so a case for a further
    // program needs its own branch here.
    std::vector<std::string> linux_argv = {program == "quoxel-import"  ? QUOXEL_IMPORT_BINARY
                                           : program == "quoxel-check" ? QUOXEL_CHECK_BINARY
                                                                       : QUOXEL_VIEW_BINARY};
    std::vector<std::string> windows_argv = {"wine", windows_build + "/" + c.program + ".exe"};
    linux_argv.insert(linux_argv.end(), c.args.begin(), c.args.end());
    windows_argv.insert(windows_argv.end(), c.args.begin(), c.args.end());
    const RunResult on_linux = testing::run_program(linux_argv, linux_dir.path, {});
    const RunResult on_windows = testing::run_program(windows_argv, windows_dir.path, testing::wine_session_env());
    EXPECT_EQ(on_windows.exit_status, on_linux.exit_status) << on_windows.err;
    EXPECT_TRUE(same_bytes(on_linux.out, without_cr(on_windows.out)));
    EXPECT_TRUE(same_bytes(on_linux.err, without_cr(on_windows.err)));
    // Compared with its CRs in place, unlike the console text: the board file must match byte for
    // byte, also after a command line that was refused.
    EXPECT_TRUE(same_bytes(read_file(linux_dir.file("quoxel.dat")), read_file(windows_dir.file("quoxel.dat"))));
  }
}

}  // namespace
}  // namespace quoxel
