// SPDX-License-Identifier: MIT
#include "base/board_journal.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

std::vector<JournalEntry> sample() {
  return {{JournalUndo::bytes, "quoxel.dat", "", 9, 4, "tail\r\n\0x"},
          {JournalUndo::aside, "quoxel.cfg", ".quoxel-old-quoxel.cfg", 0, 0, ""},
          {JournalUndo::absent, "new.dat", "", 0, 0, ""}};
}

TEST(BoardJournal, ComesBackAsItWasWritten) {
  std::vector<JournalEntry> entries = sample();
  entries[0].tail = std::string("ta\0l\n", 5);
  const std::string bytes = encode_journal(entries);
  std::vector<JournalEntry> back;
  ASSERT_TRUE(decode_journal(bytes, back));
  ASSERT_EQ(back.size(), entries.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].undo, entries[i].undo);
    EXPECT_EQ(back[i].target, entries[i].target);
    EXPECT_EQ(back[i].aside, entries[i].aside);
    EXPECT_EQ(back[i].old_size, entries[i].old_size);
    EXPECT_EQ(back[i].kept_prefix, entries[i].kept_prefix);
    EXPECT_EQ(back[i].tail, entries[i].tail);
  }
}

// A journal cut anywhere, or with any byte changed, is not taken: it was
// never complete, so nothing was changed under it.
TEST(BoardJournal, EveryCutOrChangedByteIsRefused) {
  std::vector<JournalEntry> entries = sample();
  entries[0].tail = "tail\r";
  const std::string bytes = encode_journal(entries);
  std::vector<JournalEntry> back;
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(decode_journal(bytes.substr(0, cut), back));
    std::string changed = bytes;
    changed[cut] ^= 0x20;
    EXPECT_FALSE(decode_journal(changed, back));
  }
}

}  // namespace
}  // namespace quoxel
