// SPDX-License-Identifier: MIT
// quoxel-import.exe's reading of a saying's bytes under wine, against the
// Linux build: every encoding --from names there keeps ASCII's bytes
// through Windows' own conversion, the others are refused, and a saying
// reads as it prints (overstrikes, escape sequences) the same on both, and
// a byte the board's code page leaves unassigned is no character on either.
#include <gtest/gtest.h>

#include <algorithm>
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

const std::string import_exe = std::string(QUOXEL_WINDOWS_BUILD) + "/quoxel-import.exe";
const std::string view_exe = std::string(QUOXEL_WINDOWS_BUILD) + "/quoxel-view.exe";
const std::string board_config = "Cedar\r\nspare\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n";

// Every printable ASCII byte, in words that fit two quote lines.
const std::string ascii_saying =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_` abcdefghijklmnopqrstuvwxyz{|}~";

// quoxel.dat as the Linux build writes it from the file's bytes as UTF-8.
std::string linux_import(const std::string& text) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), board_config);
  write_file(dir.file("in.txt"), text);
  const RunResult run = testing::run_program({QUOXEL_IMPORT_BINARY, "in.txt"}, dir.path, {});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return read_file(dir.file("quoxel.dat"));
}

RunResult windows_import(const ScratchDir& dir, const std::string& text, const std::vector<std::string>& args) {
  write_file(dir.file("quoxel.cfg"), board_config);
  write_file(dir.file("in.txt"), text);
  std::vector<std::string> argv = {"wine", import_exe};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("in.txt");
  return testing::run_program(argv, dir.path, testing::wine_session_env());
}

// One encoding a test, each a run of its own: a list run in one test
// would take as long as its longest wine starts added up, which on loaded
// cores passes any one test's time.
class WineImportFrom : public ::testing::TestWithParam<const char*> {};

TEST_P(WineImportFrom, KeepsAsciiInAnEncodingItNames) {
  ScratchDir dir;
  const RunResult run = windows_import(dir, ascii_saying + "\n", {"--from", GetParam()});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(same_bytes(linux_import(ascii_saying + "\n"), read_file(dir.file("quoxel.dat"))));
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, WineImportFrom,
    ::testing::Values("UTF-8", "CP437", "CP850", "CP866", "ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4",
                      "ISO-8859-5", "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "ISO-8859-13",
                      "ISO-8859-15", "KOI8-R", "windows-1250", "windows-1251", "windows-1252", "windows-1253",
                      "windows-1254", "windows-1255", "windows-1256", "windows-1257", "windows-1258"),
    [](const ::testing::TestParamInfo<const char*>& info) {
      std::string name = info.param;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(WineImportText, FromRefusesWhatWindowsCannotReadAsText) {
  for (const char* encoding : {"IBM037", "UTF-16", "UTF-16LE", "UTF-32"}) {
    SCOPED_TRACE(encoding);
    ScratchDir dir;
    const RunResult run = windows_import(dir, ascii_saying + "\n", {"--from", encoding});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find("quoxel-import: cannot read text in " + std::string(encoding) + ": "), std::string::npos)
        << run.err;
    EXPECT_FALSE(testing::file_exists(dir.file("quoxel.dat")));
  }
}

TEST(WineImportText, ASayingReadsAsItPrintsAsOnLinux) {
  const std::string text =
      "a *__\b\bUN*lucky week\n"
      "fac\b,ade and e\b^te and fl'\bechette\n"
      "\x1b[0mReset\x1b[1;33m and \x1b]0;title\x07here\n"
      "a \x1b por\n";
  for (const char* code_page : {"437", "866"}) {
    SCOPED_TRACE(code_page);
    ScratchDir linux_dir;
    write_file(linux_dir.file("quoxel.cfg"), board_config);
    write_file(linux_dir.file("in.txt"), text);
    const RunResult on_linux =
        testing::run_program({QUOXEL_IMPORT_BINARY, "--codepage", code_page, "in.txt"}, linux_dir.path, {});
    ASSERT_EQ(on_linux.exit_status, 0) << on_linux.err;
    ScratchDir windows_dir;
    const RunResult on_windows = windows_import(windows_dir, text, {"--codepage", code_page});
    EXPECT_EQ(on_windows.exit_status, 0) << on_windows.err;
    EXPECT_TRUE(same_bytes(read_file(linux_dir.file("quoxel.dat")), read_file(windows_dir.file("quoxel.dat"))));
  }
}

// Code page 857 has no character at 0xD5, 0xE7 and 0xF2. Wine's table
// gives them U+F8BB to U+F8BD, private use; on both systems the viewer
// shows U+FFFD for each, and the importer finds no form for U+F8BB.
TEST(WineImportText, BytesTheBoardPageLeavesUnassignedAreNoCharacter) {
  ScratchDir dir;
  write_file(dir.file("screen.asc"), "x\xD5\xE7\xF2y\r\n");
  const RunResult view = testing::run_program({"wine", view_exe, "--codepage", "857", "screen.asc"}, dir.path,
                                              testing::wine_session_env());
  EXPECT_EQ(view.exit_status, 0) << view.err;
  EXPECT_TRUE(same_bytes("x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy\r\n", view.out));

  const std::string saying = "a \xEF\xA2\xBB in it\n";  // U+F8BB
  ScratchDir linux_dir;
  write_file(linux_dir.file("quoxel.cfg"), board_config);
  write_file(linux_dir.file("in.txt"), saying);
  const RunResult on_linux =
      testing::run_program({QUOXEL_IMPORT_BINARY, "--codepage", "857", "in.txt"}, linux_dir.path, {});
  EXPECT_EQ(on_linux.exit_status, 1) << on_linux.err;
  EXPECT_NE(on_linux.err.find("no form in code page 857"), std::string::npos) << on_linux.err;
  ScratchDir windows_dir;
  const RunResult on_windows = windows_import(windows_dir, saying, {"--codepage", "857"});
  EXPECT_EQ(on_windows.exit_status, on_linux.exit_status);
  EXPECT_TRUE(same_bytes(on_linux.out, on_windows.out));
  EXPECT_FALSE(testing::file_exists(windows_dir.file("quoxel.dat")));
}

}  // namespace
}  // namespace quoxel
