// SPDX-License-Identifier: MIT
#include "base/board_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

struct Folder {
  int fd;
  explicit Folder(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~Folder() { ::close(fd); }
};

struct stat stat_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// A board torn half-way by an in-place rewrite of quoxel.dat (old bytes
// "old tail" after the kept "kept "), with the journal that undoes it and
// removes a new quoxel.cfg.
struct TornBoard {
  ScratchDir dir;
  std::string old_quotes = "kept old tail\r\n";
  TornBoard() {
    write_file(dir.file("quoxel.dat"), "kept NEW");
    write_file(dir.file("quoxel.cfg"), "new\r\n");
    write_file(dir.file("tail"), "old tail\r\n");
  }
  std::vector<JournalEntry> entries(int tail) const {
    const struct stat quotes = stat_of(dir.file("quoxel.dat"));
    const struct stat config = stat_of(dir.file("quoxel.cfg"));
    JournalEntry bytes;
    bytes.undo = JournalUndo::bytes;
    bytes.target = "quoxel.dat";
    bytes.old_size = old_quotes.size();
    bytes.kept_prefix = 5;
    bytes.tail_size = old_quotes.size() - 5;
    bytes.device = quotes.st_dev;
    bytes.inode = quotes.st_ino;
    bytes.tail_from = tail;
    JournalEntry absent;
    absent.undo = JournalUndo::absent;
    absent.target = "quoxel.cfg";
    absent.old_size = static_cast<std::uint64_t>(config.st_size);
    absent.device = config.st_dev;
    absent.inode = config.st_ino;
    return {bytes, absent};
  }
  // The journal written for the board as it stands.
  std::string journal() const {
    const Folder folder(dir.path);
    const int tail = ::open(dir.file("tail").c_str(), O_RDONLY | O_CLOEXEC);
    write_journal(folder.fd, entries(tail), "quoxel.dat");
    ::close(tail);
    return read_file(dir.file(journal_name));
  }
};

TEST(BoardJournal, AHotJournalPutsTheOldPairBack) {
  TornBoard board;
  board.journal();
  const struct stat journal = stat_of(board.dir.file(journal_name));
  EXPECT_EQ(journal.st_mode & 0077, 0u) << "a journal is its owner's alone";
  const Folder folder(board.dir.path);
  EXPECT_EQ(look_at_journal(folder.fd).verdict, JournalVerdict::hot);
  EXPECT_TRUE(carry_out_journal(folder.fd));
  EXPECT_EQ(read_file(board.dir.file("quoxel.dat")), board.old_quotes);
  EXPECT_FALSE(testing::file_exists(board.dir.file("quoxel.cfg")));
  EXPECT_FALSE(testing::file_exists(board.dir.file(journal_name)));
  EXPECT_FALSE(carry_out_journal(folder.fd)) << "nothing is left to carry out";
}

// A complete journal cut anywhere, or with any byte changed, is damaged (or
// not this board's): kept, and never taken for an unfinished one.
TEST(BoardJournal, EveryCutOrChangedByteOfACompleteJournalIsKept) {
  TornBoard board;
  const std::string whole = board.journal();
  const Folder folder(board.dir.path);
  for (std::size_t at = 0; at < whole.size(); ++at) {
    SCOPED_TRACE(at);
    for (const bool cut : {true, false}) {
      std::string bytes = whole;
      if (cut) {
        if (at < 55) continue;  // a header cut short is only ever the first write's
        bytes.resize(at);
      } else {
        bytes[at] ^= 0x20;
      }
      write_file(board.dir.file(journal_name), bytes);
      ::chmod(board.dir.file(journal_name).c_str(), 0600);
      const JournalLook look = look_at_journal(folder.fd);
      EXPECT_TRUE(look.verdict == JournalVerdict::damaged || look.verdict == JournalVerdict::refused)
          << static_cast<int>(look.verdict) << (cut ? " cut" : " changed");
      EXPECT_THROW(carry_out_journal(folder.fd), Failure);
      EXPECT_EQ(read_file(board.dir.file(journal_name)), bytes);
      EXPECT_EQ(read_file(board.dir.file("quoxel.dat")), "kept NEW");
    }
  }
}

// The first write, cut anywhere (its length still 0), or a header that a
// power cut left as zeros: nothing was changed under it, and it goes.
TEST(BoardJournal, AJournalWhoseWritingWasCutShortGoes) {
  TornBoard board;
  std::string first = board.journal();
  first.replace(17, 20, std::string(20, '0'));
  // The header's own check for a length of 0, as the first write gives it.
  {
    const std::string zero_header = first.substr(0, 37);
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : zero_header) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    first.replace(38, 16, hex);
  }
  const Folder folder(board.dir.path);
  for (std::size_t cut = 0; cut <= first.size(); cut += 7) {
    SCOPED_TRACE(cut);
    write_file(board.dir.file(journal_name), first.substr(0, cut));
    ::chmod(board.dir.file(journal_name).c_str(), 0600);
    EXPECT_EQ(look_at_journal(folder.fd).verdict, JournalVerdict::unfinished);
  }
  write_file(board.dir.file(journal_name), std::string(4096, '\0'));
  ::chmod(board.dir.file(journal_name).c_str(), 0600);
  EXPECT_FALSE(carry_out_journal(folder.fd));
  EXPECT_FALSE(testing::file_exists(board.dir.file(journal_name)));
  EXPECT_EQ(read_file(board.dir.file("quoxel.dat")), "kept NEW");
}

// What a journal may be and name: each case is refused, and nothing changes.
TEST(BoardJournal, AJournalThatIsNotThisBoardsOwnIsRefused) {
  struct Case {
    const char* name;
    void (*spoil)(TornBoard& board);
  };
  const Case cases[] = {
      {"writable by the group", [](TornBoard& b) { ::chmod(b.dir.file(journal_name).c_str(), 0620); }},
      {"a second name", [](TornBoard& b) { ::link(b.dir.file(journal_name).c_str(), b.dir.file("copy").c_str()); }},
      {"quoxel.dat replaced since",
       [](TornBoard& b) {
         ::rename(b.dir.file("quoxel.dat").c_str(), b.dir.file("other").c_str());
         write_file(b.dir.file("quoxel.dat"), "kept NEW");
       }},
      {"a symbolic link",
       [](TornBoard& b) {
         ::rename(b.dir.file(journal_name).c_str(), b.dir.file("real").c_str());
         ::symlink("real", b.dir.file(journal_name).c_str());
       }},
      {"a FIFO",
       [](TornBoard& b) {
         ::unlink(b.dir.file(journal_name).c_str());
         ::mkfifo(b.dir.file(journal_name).c_str(), 0600);
       }},
      {"a folder",
       [](TornBoard& b) {
         ::unlink(b.dir.file(journal_name).c_str());
         ::mkdir(b.dir.file(journal_name).c_str(), 0700);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TornBoard board;
    board.journal();
    c.spoil(board);
    const Folder folder(board.dir.path);
    const JournalLook look = look_at_journal(folder.fd);
    EXPECT_EQ(look.verdict, JournalVerdict::refused) << look.why;
    EXPECT_THROW(carry_out_journal(folder.fd), Failure);
    EXPECT_EQ(read_file(board.dir.file("quoxel.dat")), "kept NEW");
    EXPECT_TRUE(testing::file_exists(board.dir.file("quoxel.cfg")));
  }
}

// A journal copied with its folder is not this folder's.
TEST(BoardJournal, AJournalCopiedWithItsFolderIsRefused) {
  TornBoard board;
  const std::string journal = board.journal();
  TornBoard copy;
  write_file(copy.dir.file(journal_name), journal);
  ::chmod(copy.dir.file(journal_name).c_str(), 0600);
  const Folder folder(copy.dir.path);
  const JournalLook look = look_at_journal(folder.fd);
  EXPECT_EQ(look.verdict, JournalVerdict::refused);
  EXPECT_NE(look.why.find("written in another folder"), std::string::npos) << look.why;
}

}  // namespace
}  // namespace quoxel

namespace quoxel {
namespace {

// A journal of this account's, bound to this folder, that names anything
// but the board's two files and their fixed old names: refused.
TEST(BoardJournal, AJournalNamesOnlyTheBoardsFiles) {
  const char* const names[] = {"/tmp/outside", "../outside", "tail", "quoxel.dat/.."};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TornBoard board;
    const Folder folder(board.dir.path);
    const int tail = ::open(board.dir.file("tail").c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<JournalEntry> entries = board.entries(tail);
    entries[0].target = name;
    write_journal(folder.fd, entries, "quoxel.dat");
    ::close(tail);
    const JournalLook look = look_at_journal(folder.fd);
    EXPECT_EQ(look.verdict, JournalVerdict::refused) << look.why;
    EXPECT_NE(look.why.find("a journal may name only quoxel.dat, quoxel.cfg"), std::string::npos) << look.why;
    EXPECT_THROW(carry_out_journal(folder.fd), Failure);
    EXPECT_EQ(read_file(board.dir.file("tail")), "old tail\r\n");
  }
}

}  // namespace
}  // namespace quoxel

namespace quoxel {
namespace {

std::uint64_t fnv(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return hash;
}

// A journal of this account's, bound to the folder and its files, whose two
// tails' sizes add up to its length only past 2^64: its entries cannot be,
// so it is damaged, and no byte of it (its header, where the second tail
// would wrap to) goes into quoxel.cfg.
TEST(BoardJournal, TailsThatAddUpOnlyPastTheLargestNumberAreDamaged) {
  ScratchDir dir;
  write_file(dir.file("quoxel.dat"), "torn\r\n");
  write_file(dir.file("quoxel.cfg"), "torn\r\n");
  const struct stat here = stat_of(dir.path);
  const struct stat quotes = stat_of(dir.file("quoxel.dat"));
  const struct stat config = stat_of(dir.file("quoxel.cfg"));
  const std::string tails(100, 'T');
  const auto journal_of = [&](std::uint64_t first_tail) {
    const std::uint64_t second_tail = tails.size() - first_tail;  // wraps: first + second == 100
    const std::string lines = "folder " + std::to_string(here.st_dev) + " " + std::to_string(here.st_ino) + "\n2\n" +
                              "B " + std::to_string(first_tail) + " 0 " + std::to_string(first_tail) + " " +
                              std::to_string(quotes.st_dev) + " " + std::to_string(quotes.st_ino) + " quoxel.dat\t\n" +
                              "B " + std::to_string(second_tail) + " 0 " + std::to_string(second_tail) + " " +
                              std::to_string(config.st_dev) + " " + std::to_string(config.st_ino) + " quoxel.cfg\t\n";
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv(lines + tails)));
    const std::string rest = lines + tails + "end " + hex + "\n";
    char length[21];
    std::snprintf(length, sizeof length, "%020zu", 55 + rest.size());
    const std::string head = std::string("quoxel journal 2 ") + length;
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv(head)));
    return head + " " + hex + "\n" + rest;
  };
  const std::string journal = journal_of(std::uint64_t{0} - 100);
  write_file(dir.file(journal_name), journal);
  ::chmod(dir.file(journal_name).c_str(), 0600);
  const Folder folder(dir.path);
  EXPECT_EQ(look_at_journal(folder.fd).verdict, JournalVerdict::damaged);
  EXPECT_THROW(carry_out_journal(folder.fd), Failure);
  EXPECT_EQ(read_file(dir.file("quoxel.cfg")), "torn\r\n");
  EXPECT_EQ(read_file(dir.file("quoxel.dat")), "torn\r\n");
  EXPECT_EQ(read_file(dir.file(journal_name)), journal);
}

}  // namespace
}  // namespace quoxel
