// SPDX-License-Identifier: MIT
// The import's check that what it read is what it replaces.
#include "import/board_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/failure.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::write_file;

// Another program's write that keeps the file's time stamp: on FAT, whose
// times go in steps of 2 s, any write within the step does; here the time
// is set back by hand. The size alone tells.
TEST(ConfirmUnchanged, SeesASizeChangeUnderTheSameTimeStamp) {
  ScratchDir dir;
  const std::string path = dir.file("quoxel.dat");
  write_file(path, "1:\r\nOne\r\ntwo\r\n");
  // A whole second, which every file system's and library's time holds
  // exactly.
  const auto stamp = std::chrono::floor<std::chrono::seconds>(std::filesystem::last_write_time(path)) -
                     std::chrono::seconds(10);
  std::filesystem::last_write_time(path, stamp);
  const FileIdentity seen = identify_board_file(path);
  ASSERT_TRUE(seen.exists);
  EXPECT_NO_THROW(confirm_unchanged(path, seen));
  {
    // The same file, longer: written to where it ends.
    std::ofstream more(path, std::ios::binary | std::ios::app);
    more << "2:\r\n";
  }
  std::filesystem::last_write_time(path, stamp);
  ASSERT_EQ(std::filesystem::last_write_time(path), stamp);
  EXPECT_THROW(confirm_unchanged(path, seen), Failure);
}

}  // namespace
}  // namespace quoxel
