// SPDX-License-Identifier: MIT
// The replacement on Windows: folders of Windows paths, the targets written
// in place, and what a replacement leaves behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/failure.h"
#include "base/file_replacement.h"
#include "base/file_handle.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::names_in;
using testing::read_file;
using testing::write_file;

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

void write_screen(const std::string& path, const std::string& line) {
  Replacement replacement = begin_replacement(path);
  const std::string bytes = line + "\r\n";
  ASSERT_EQ(write_handle(replacement.handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), 0);
  commit_replacement(replacement, path);
}

TEST(WindowsReplacement, FolderOfWindowsPaths) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"QUOTES.ASC", ".", "QUOTES.ASC"},
      {".QUOTES.ASC", ".", ".QUOTES.ASC"},
      {"C:\\BBS\\QUOTES.ASC", "C:\\BBS", "QUOTES.ASC"},
      {"C:/BBS/QUOTES.ASC", "C:/BBS", "QUOTES.ASC"},
      {"BBS/TEXT\\QUOTES.ANS", "BBS/TEXT", "QUOTES.ANS"},
      {"C:QUOTES.ASC", "C:", "QUOTES.ASC"},
      {"C:\\QUOTES.ASC", "C:\\", "QUOTES.ASC"},
      {"\\QUOTES.ASC", "\\", "QUOTES.ASC"},
      {"..\\QUOTES.ASC", "..", "QUOTES.ASC"},
      {"\\\\server\\share\\QUOTES.ASC", "\\\\server\\share", "QUOTES.ASC"},
      {"\\\\server\\share\\BBS\\QUOTES.ASC", "\\\\server\\share\\BBS", "QUOTES.ASC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(directory_of(c.path), c.folder);
    EXPECT_EQ(name_in_folder(c.path), c.name);
  }
}

TEST(WindowsReplacement, ReplacesOrCreatesAndLeavesOnlyTheScreen) {
  ScratchDir dir;
  write_file(dir.file("QUOTES.ASC"), "yesterday\r\n");
  write_screen(dir.file("QUOTES.ASC"), "today");
  write_screen(dir.file("QUOTES.ANS"), "new");
  EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "today\r\n");
  EXPECT_EQ(read_file(dir.file("QUOTES.ANS")), "new\r\n");
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"QUOTES.ANS", "QUOTES.ASC"}));
}

// A replacement would make a new file of NUL's name, or part the file from
// its other names.
TEST(WindowsReplacement, DevicesAndHardLinksAreWrittenInPlace) {
  ScratchDir dir;
  write_screen("NUL", "nowhere");
  write_file(dir.file("QUOTES.ASC"), "yesterday's longer content\r\n");
  ASSERT_TRUE(CreateHardLinkW(wide(dir.file("LINK.ASC")).c_str(), wide(dir.file("QUOTES.ASC")).c_str(), nullptr));
  write_screen(dir.file("QUOTES.ASC"), "today");
  EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "today\r\n");
  EXPECT_EQ(read_file(dir.file("LINK.ASC")), "today\r\n");
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"LINK.ASC", "QUOTES.ASC"}));
  EXPECT_TRUE(take_notices().empty());
}

TEST(WindowsReplacement, ReadOnlyScreenFailsAsAPlainOpen) {
  ScratchDir dir;
  write_file(dir.file("QUOTES.ASC"), "yesterday\r\n");
  ASSERT_TRUE(SetFileAttributesW(wide(dir.file("QUOTES.ASC")).c_str(), FILE_ATTRIBUTE_READONLY));
  try {
    begin_replacement(dir.file("QUOTES.ASC"));
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.reason, system_reason(ERROR_ACCESS_DENIED));
  }
  SetFileAttributesW(wide(dir.file("QUOTES.ASC")).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "yesterday\r\n");
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"QUOTES.ASC"}));
}

void age_by_hours(const std::string& path, int hours) {
  const HANDLE file = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER time{};
  time.LowPart = now.dwLowDateTime;
  time.HighPart = now.dwHighDateTime;
  time.QuadPart -= static_cast<ULONGLONG>(hours) * 60 * 60 * 10'000'000;
  const FILETIME then{time.LowPart, time.HighPart};
  EXPECT_TRUE(SetFileTime(file, &then, &then, &then));
  CloseHandle(file);
}

// Leftovers of a run killed between the cleared disposition and the rename:
// removed once an hour old, by the next replacement in that folder.
TEST(WindowsReplacement, StaleLeftoversGoFreshOnesAndOtherNamesStay) {
  ScratchDir dir;
  for (const char* name : {".quoxel-0000000001", ".quoxel-0000000002", ".QUOTES.ASC.quoxel-7", "quoxel-0000000003"}) {
    write_file(dir.file(name), "left over");
  }
  std::filesystem::create_directory(dir.file(".quoxel-0000000004"));
  age_by_hours(dir.file(".quoxel-0000000001"), 2);
  for (const char* name : {".QUOTES.ASC.quoxel-7", "quoxel-0000000003", ".quoxel-0000000004"}) {
    age_by_hours(dir.file(name), 72);
  }
  write_screen(dir.file("QUOTES.ASC"), "today");
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{".quoxel-0000000002", ".quoxel-0000000004", "QUOTES.ASC",
                                                          "quoxel-0000000003"}));
}

}  // namespace
}  // namespace quoxel
