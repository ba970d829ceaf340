// SPDX-License-Identifier: MIT
#include "input/file_window.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "base/failure.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::write_file;

constexpr std::size_t window = 1024 * 1024;

// A file of 20 windows, open for reading, with its windows planned.
struct WindowedFile {
  ScratchDir dir;
  std::string path = dir.file("quoxel.dat");
  int handle = -1;
  FileWindows windows;
  const unsigned char* bytes = nullptr;
  std::size_t count = 0;

  WindowedFile() {
    write_file(path, std::string(20 * window, 'q'));
    handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    windows = plan_windows(handle, window);
  }
  ~WindowedFile() {
    end_windows(windows);
    ::close(handle);
  }
  bool next() { return next_window(windows, handle, path, bytes, count); }
};

bool says_cut_short(const Failure& failure) {
  return describe(failure).find("the file was cut short while it was read") != std::string::npos;
}

// Reads the window's last byte, the page before its end.
void touch_end(const unsigned char* bytes, std::size_t count, FileWindows& windows, const std::string& path) {
  volatile unsigned char seen = 0;
  auto look = [&] { seen = bytes[count - 1]; };
  read_window(windows, path, look);
  (void)seen;
}

// Cut inside the window at hand, after it was mapped: reading its pages
// that left the file must stop and fail, not go on over other bytes.
TEST(FileWindows, ACutInsideTheWindowFailsItsRead) {
  WindowedFile file;
  ASSERT_NE(file.windows.size, 0u);
  ASSERT_TRUE(file.next());
  ASSERT_TRUE(file.next());
  touch_end(file.bytes, file.count, file.windows, file.path);
  ASSERT_EQ(::truncate(file.path.c_str(), static_cast<off_t>(window + 100)), 0);
  try {
    touch_end(file.bytes, file.count, file.windows, file.path);
    FAIL() << "the read of a page no longer in the file went on";
  } catch (const Failure& failure) {
    EXPECT_TRUE(says_cut_short(failure)) << describe(failure);
  }
  // The windows are ended: nothing more is mapped.
  EXPECT_EQ(file.windows.mapping, nullptr);
}

// Cut between windows, outside any window: the next one is not mapped.
TEST(FileWindows, AFileShorterThanWhenItWasOpenedGetsNoNextWindow) {
  WindowedFile file;
  ASSERT_TRUE(file.next());
  // The window and its page after are still in the file; what follows is
  // gone.
  ASSERT_EQ(::truncate(file.path.c_str(), static_cast<off_t>(window + 4096)), 0);
  touch_end(file.bytes, file.count, file.windows, file.path);
  try {
    file.next();
    FAIL() << "a window was mapped past the file's end";
  } catch (const Failure& failure) {
    EXPECT_TRUE(says_cut_short(failure)) << describe(failure);
  }
}

// Which windows a file gets, by the file's size and where the next starts,
// for windows of four pages: whole ones while one and a page fit, then the
// rest but for its last page or two.
TEST(FileWindows, TheLastWindowTakesAllButTheLastPageOrTwo) {
  constexpr std::size_t page = 4096;
  const struct {
    std::uint64_t file_size;
    std::uint64_t next;
    std::size_t length;
  } cases[] = {
      {5 * page, 0, 4 * page},             // one whole window and its page
      {5 * page - 1, 0, 3 * page},         // a byte short of that
      {12 * page + 100, 4 * page, 4 * page},
      {12 * page + 100, 8 * page, 3 * page},  // the last: 100 bytes and a page after it
      {12 * page, 8 * page, 3 * page},
      {9 * page + 4095, 8 * page, 0},      // less than two pages left: read() takes them
      {10 * page, 8 * page, page},
      {8 * page, 8 * page, 0},
      {7 * page, 8 * page, 0},             // cut short since
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.file_size) + " bytes, from " + std::to_string(c.next));
    FileWindows windows;
    windows.size = 4 * page;
    windows.file_size = c.file_size;
    windows.next = c.next;
    EXPECT_EQ(next_window_length(windows, page), c.length);
  }
  EXPECT_FALSE(worth_windows(5 * page - 1, 4 * page, page));
  EXPECT_TRUE(worth_windows(5 * page, 4 * page, page));
}

// The line scan may read a little past a window's end: every window has a
// page of the file after it, up to the last one, also where the file's end
// falls on a window's end; the last window leaves read() less than two pages.
TEST(FileWindows, EveryWindowHasAPageOfTheFileAfterIt) {
  ScratchDir dir;
  const std::string path = dir.file("quotes");
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (const std::size_t size :
       {window + 4096, window + 5000, 3 * window + 200 * 1024, 17 * window, 20 * window + 8192}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    write_file(path, std::string(size, 'q'));
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FileWindows windows = plan_windows(handle, window);
    ASSERT_NE(windows.size, 0u);
    const unsigned char* bytes = nullptr;
    std::size_t count = 0;
    std::uint64_t end = 0;
    try {
      while (next_window(windows, handle, path, bytes, count)) {
        touch_end(bytes, count + page, windows, path);
        end = windows.next;
      }
    } catch (const Failure& failure) {
      ADD_FAILURE() << describe(failure) << " after the window ending at " << end;
    }
    // The bytes left to read() are at least a page and fewer than two.
    EXPECT_GE(size - end, page);
    EXPECT_LT(size - end, 2 * page);
    end_windows(windows);
    ::close(handle);
  }
}

// Mappings of the file in this process, from /proc/self/maps.
int mappings_of(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) ++count;
  }
  return count;
}

TEST(FileWindows, EachWindowTakesThePlaceOfTheLast) {
  WindowedFile file;
  int windows = 0;
  while (file.next()) {
    ++windows;
    ASSERT_EQ(mappings_of(file.path), 1) << "window " << windows;
  }
  // 20 windows, the last of them a page short: that page is left to read().
  EXPECT_EQ(windows, 20);
  EXPECT_EQ(mappings_of(file.path), 0);
}

int all_mappings() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) ++count;
  return count;
}

// The windows a run takes lie on the boundaries of the page cache's large
// pages, in the file and in memory, so that each can be mapped in one go;
// the room reserved to place them is given back.
TEST(FileWindows, RunWindowsLieOnLargePageBoundariesAndLeaveNothingMapped) {
  ScratchDir dir;
  const std::string path = dir.file("quoxel.dat");
  write_file(path, std::string(10 * file_window_size, 'q'));
  const int before = all_mappings();
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  FileWindows windows = plan_windows(handle, file_window_size);
  ASSERT_EQ(windows.size, file_window_size);
  const unsigned char* bytes = nullptr;
  std::size_t count = 0;
  int seen = 0;
  while (next_window(windows, handle, path, bytes, count)) {
    ++seen;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % (2 * 1024 * 1024), 0u) << "window " << seen;
    EXPECT_EQ(all_mappings(), before + 1) << "window " << seen;
  }
  EXPECT_EQ(seen, 10);
  end_windows(windows);
  ::close(handle);
  EXPECT_EQ(all_mappings(), before);
}

}  // namespace
}  // namespace quoxel
