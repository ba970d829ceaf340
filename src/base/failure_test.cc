// SPDX-License-Identifier: MIT
#include "base/failure.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

TEST(Notices, AreTakenOnceInOrder) {
  add_notice("first");
  add_notice("second");
  EXPECT_EQ(take_notices(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(take_notices().empty());
}

// systemd writes JOURNAL_STREAM as "%lu:%lu" of st_dev and st_ino; only
// that exact form, for that stream, marks the lines.
TEST(JournalStream, NamesOnlyTheStreamItWasSetFor) {
  const struct {
    const char* value;
    bool names;
  } cases[] = {
      {"64769:1234567", true},
      {"64769:1234568", false},  // another stream on the same device
      {"64768:1234567", false},
      {"", false},
      {":", false},
      {"64769", false},
      {"64769:", false},
      {":1234567", false},
      {"64769:1234567 ", false},
      {" 64769:1234567", false},
      {"64769:1234567:1", false},
      {"+64769:1234567", false},
      {"-64769:1234567", false},
      {"0x fd01:1234567", false},
      {"99999999999999999999999:1234567", false},  // past 64 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(journal_stream_names(c.value, 64769, 1234567), c.names);
  }
  EXPECT_TRUE(journal_stream_names("18446744073709551615:1", 18446744073709551615ULL, 1));
}

TEST(PriorityPrefix, MarksLinesForTheJournalOnly) {
  EXPECT_EQ(priority_prefix(LinePriority::failure, true), "<3>");
  EXPECT_EQ(priority_prefix(LinePriority::notice, true), "<5>");
  EXPECT_EQ(priority_prefix(LinePriority::failure, false), "");
  EXPECT_EQ(priority_prefix(LinePriority::notice, false), "");
}

}  // namespace
}  // namespace quoxel
