// SPDX-License-Identifier: MIT
// quoxel-import.exe's reading of a saying's bytes under wine, against the
// Linux build: every encoding --from names there keeps ASCII's bytes
// through Windows' own conversion, the others are refused, and a saying
// reads as it prints (overstrikes, escape sequences) the same on both.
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

const std::string import_exe = std::string(QUOXEL_WINDOWS_BUILD) + "/quoxel-import.exe";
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

TEST(WineImportText, FromKeepsAsciiInEveryEncodingItNames) {
  const std::string expected = linux_import(ascii_saying + "\n");
  for (const char* encoding :
       {"UTF-8",        "CP437",        "CP850",        "CP866",        "ISO-8859-1",   "ISO-8859-2",
        "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",
        "ISO-8859-9",   "ISO-8859-13",  "ISO-8859-15",  "KOI8-R",       "windows-1250", "windows-1251",
        "windows-1252", "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257",
        "windows-1258"}) {
    SCOPED_TRACE(encoding);
    ScratchDir dir;
    const RunResult run = windows_import(dir, ascii_saying + "\n", {"--from", encoding});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(same_bytes(expected, read_file(dir.file("quoxel.dat"))));
  }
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

}  // namespace
}  // namespace quoxel
