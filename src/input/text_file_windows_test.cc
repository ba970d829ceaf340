// SPDX-License-Identifier: MIT
// The reader and writer on Windows: no text mode anywhere, names from the
// board's files taken as code page 437, and the system's reasons.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/failure.h"
#include "input/text_file.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::names_in;
using testing::read_file;
using testing::same_bytes;
using testing::write_file;

// Bytes that a text mode would change: CR, LF, LF CR, NUL, Ctrl-Z.
const std::string awkward = std::string("a\rb\nc\n\rd\0e\x1A" "f\r\n", 13);

TEST(WindowsTextFile, WritesEveryByteAsItIs) {
  ScratchDir dir;
  TextFile file = open_for_writing(dir.file("out"));
  write_text(file, awkward);
  write_line(file, "end");
  close_file(file);
  EXPECT_TRUE(same_bytes(awkward + "end\r\n", read_file(dir.file("out"))));
}

TEST(WindowsTextFile, ReadsByTheLineRulesNotByATextMode) {
  ScratchDir dir;
  write_file(dir.file("in"), awkward);
  TextFile file = open_for_reading(dir.file("in"));
  std::vector<std::string> lines;
  while (!at_end(file)) lines.push_back(read_line(file));
  close_file(file);
  // CR ends a line (an LF after it goes with it), LF alone and a CR after
  // it are content, NUL is dropped, Ctrl-Z ends the data.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b\nc\n\rde"}));
}

TEST(WindowsTextFile, FailuresGiveTheSystemsReason) {
  ScratchDir dir;
  const struct {
    const char* name;
    std::string path;
    DWORD error;
  } cases[] = {
      {"missing file", dir.file("absent"), ERROR_FILE_NOT_FOUND},
      {"missing folder", dir.file("no/such/dir"), ERROR_PATH_NOT_FOUND},
      {"empty name", "", ERROR_FILE_NOT_FOUND},
      // A folder refuses the open itself on Windows, not a later read.
      {"folder", dir.path, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      open_for_reading(c.path);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(describe(failure), "cannot open " + message_quote(c.path) + " for reading: " +
                                       system_reason(static_cast<int>(c.error)));
    }
  }
}

TEST(WindowsTextFile, SystemReasonsAreOneLineWithoutTheClosingPeriod) {
  for (const DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
    SCOPED_TRACE(error);
    const std::string reason = system_reason(static_cast<int>(error));
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
    EXPECT_NE(reason.back(), '.');
    EXPECT_NE(reason.back(), ' ');
  }
  EXPECT_EQ(system_reason(0x2FFFFFFF), "Windows error 805306367");
}

// Names in quoxel.cfg are code page 437 bytes: 0x84 is "ä", 0xE1 "ß".
TEST(WindowsTextFile, NamesAreCodePage437) {
  ScratchDir dir;
  TextFile file = open_for_writing(dir.file("gr\x84\xE1" "e.asc"));
  write_line(file, "x");
  close_file(file);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.path) / L"gr\u00E4\u00DFe.asc"));
  TextFile again = open_for_reading(dir.file("gr\x84\xE1" "e.asc"));
  EXPECT_EQ(read_line(again), "x");
  close_file(again);
}

// Both separators, "..", a drive's current folder and the full path name
// one file.
TEST(WindowsTextFile, PathFormsNameTheSameFile) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  write_file(dir.file("sub/QUOTES.ASC"), "screen\r\n");
  std::string windows_path = dir.file("sub\\QUOTES.ASC");
  for (char& byte : windows_path) {
    if (byte == '/') byte = '\\';
  }
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.file("sub"));
  for (const std::string& path : {windows_path, dir.file("sub/QUOTES.ASC"), std::string("..\\sub\\QUOTES.ASC"),
                                  windows_path.substr(0, 2) + "QUOTES.ASC", std::string("QUOTES.ASC")}) {
    SCOPED_TRACE(path);
    TextFile file = open_for_reading(path);
    EXPECT_EQ(read_line(file), "screen");
    close_file(file);
  }
  std::filesystem::current_path(saved);
}

// The temporary file is delete-pending until the rename: a writer given up
// (or a process killed) leaves nothing.
TEST(WindowsTextFile, AbandonedWriteLeavesTheOldScreenAndNoTemporary) {
  ScratchDir dir;
  write_file(dir.file("QUOTES.ASC"), "yesterday\r\n");
  {
    TextFile file = open_for_writing(dir.file("QUOTES.ASC"));
    write_text(file, std::string(3 * text_file_buffer_size, 'x'));
  }
  EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "yesterday\r\n");
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"QUOTES.ASC"}));
}

}  // namespace
}  // namespace quoxel
