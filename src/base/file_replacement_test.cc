// SPDX-License-Identifier: MIT
#include "base/file_replacement.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/failure.h"
#include "base/file_handle.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::write_file;

// Exercises replacing a file's contents through begin_replacement, write_handle on the returned
// handle, then commit_replacement or abandon_replacement, in that order. The tests run against
// real files in a scratch directory and check both the resulting bytes and the directory listing,
// so a leftover temporary fails them. Separate cases cover the temporary names, links, special
// files, refused paths and a failing write. The ASSERT_EQ in write_bytes returns only from that
// helper, so after a failed write the calling test still runs on to its commit.
void write_bytes(Replacement& replacement, const std::string& bytes) {
  ASSERT_EQ(write_handle(replacement.handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), 0);
}

void write_screen(const std::string& path, const std::string& line) {
  Replacement replacement = begin_replacement(path);
  write_bytes(replacement, line + "\r\n");
  commit_replacement(replacement, path);
}

TEST(FileReplacement, KnowsItsOwnTemporaryNames) {
  // A name counts as ours when it starts with a dot, has a dot directly before quoxel-, and ends
  // in one or more digits and nothing else. Hence ".quoxel-12a" fails on its last letter,
  // "keep.quoxel-1" on its first character and ".myquoxel-12" on the missing inner dot.
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {".quoxel-0123456789", true},
      {".QUOTES.ASC.quoxel-48213", true},
      {".a.b.quoxel-7", true},
      {".quoxel-", false},
      {".quoxel-12a", false},
      {".quoxel-notes", false},
      {"quoxel-12", false},
      {"keep.quoxel-1", false},
      {".myquoxel-12", false},
      {"QUOTES.ASC", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_replacement_temporary(c.name), c.ours);
  }
}

TEST(FileReplacement, RecognisesTheNamesItMakes) {
  // A leftover that the sweep did not take for its own would stay forever.
  std::uint64_t pick = 0;
  for (int made = 0; made < 50; ++made) {
    const std::string name = next_temporary_name(pick);
    SCOPED_TRACE(name);
    EXPECT_TRUE(is_replacement_temporary(name));
    // Same length as ".quoxel-0123456789": eight characters of prefix and ten digits.
    EXPECT_EQ(name.size(), 18u);
  }
}

TEST(FileReplacement, ReplacesWholeAndKeepsTheModeBits) {
  ScratchDir dir;
  // The old content is far longer than the five new bytes, so a tail left from it would show in
  // the final read.
  write_file(dir.file("screen"), std::string(5000, 'o'));
  ::chmod(dir.file("screen").c_str(), 0640);
  Replacement replacement = begin_replacement(dir.file("screen"));
  write_bytes(replacement, "new\r\n");
  EXPECT_EQ(read_file(dir.file("screen")), std::string(5000, 'o')) << "replaced before the commit";
  commit_replacement(replacement, dir.file("screen"));
  EXPECT_EQ(read_file(dir.file("screen")), "new\r\n");
  struct stat info {};
  ::stat(dir.file("screen").c_str(), &info);
  // The mask drops the file type bits from st_mode and leaves the permission, set-id and sticky
  // bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(testing::names_in(dir.path), std::vector<std::string>{"screen"});
}

TEST(FileReplacement, FollowsSymbolicLinks) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("real"));
  write_file(dir.file("real/screen"), "old");
  std::filesystem::create_symlink("real/screen", dir.file("link"));
  // The target does not exist yet, and its relative path counts from the link's directory, not the
  // working directory.
  std::filesystem::create_symlink("real/fresh", dir.file("dangling"));
  write_screen(dir.file("link"), "through the link");
  write_screen(dir.file("dangling"), "created at the target");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(read_file(dir.file("real/screen")), "through the link\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling")));
  EXPECT_EQ(read_file(dir.file("real/fresh")), "created at the target\r\n");
  EXPECT_EQ(testing::names_in(dir.file("real")), (std::vector<std::string>{"fresh", "screen"}));
}

TEST(FileReplacement, WritesInPlaceWhereReplacingWouldLoseSomething) {
  ScratchDir dir;
  write_file(dir.file("screen"), "old");
  // Renaming a new file over one name would leave the other name on the old inode with the old
  // text.
  std::filesystem::create_hard_link(dir.file("screen"), dir.file("second name"));
  write_screen(dir.file("screen"), "both names");
  EXPECT_EQ(read_file(dir.file("second name")), "both names\r\n");
  write_screen("/dev/null", "into nothing");
  EXPECT_EQ(testing::names_in(dir.path), (std::vector<std::string>{"screen", "second name"}));
}

TEST(FileReplacement, FailsWhereAPlainOpenWould) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  // In order: an empty path, a missing parent directory, a directory, and a directory with a
  // trailing slash.
  for (const std::string& path : {std::string(), dir.file("missing/screen"), dir.file("folder"), dir.path + "/"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(begin_replacement(path), Failure);
  }
  EXPECT_EQ(testing::names_in(dir.path), std::vector<std::string>{"folder"});
}

TEST(FileReplacement, AFailedWriteLeavesTheFormerFileAndNoTemporary) {
  ScratchDir dir;
  write_file(dir.file("screen"), "yesterday");
  // A file size limit stands in for a full disk; writes past it fail EFBIG.
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  // Only the soft limit drops; the hard limit stays, so the process may raise it back without
  // privileges.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Replacement replacement = begin_replacement(dir.file("screen"));
  const std::string bytes(300, 'n');
  // 300 bytes cannot fit under the limit of 100, and write_handle reports the errno value as its
  // result rather than throwing.
  EXPECT_EQ(write_handle(replacement.handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), EFBIG);
  abandon_replacement(replacement);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(read_file(dir.file("screen")), "yesterday");
  EXPECT_EQ(testing::names_in(dir.path), std::vector<std::string>{"screen"});
}

}  // namespace
}  // namespace quoxel
