// SPDX-License-Identifier: MIT
#include "import/saying_source.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

std::vector<std::vector<std::string>> lines_of(const std::vector<Saying>& sayings) {
  std::vector<std::vector<std::string>> all;
  for (const Saying& s : sayings) all.push_back(s.lines);
  return all;
}

TEST(SplitSayings, FortuneFilesPlainTextAndParagraphs) {
  using Lines = std::vector<std::vector<std::string>>;
  const struct {
    const char* name;
    std::string text;
    bool paragraphs;
    Lines sayings;
  } cases[] = {
      {"fortune file", "One.\n%\nTwo,\n  said twice.\n%\n", false, Lines{{"One."}, {"Two,", "  said twice."}}},
      {"fortune with CR LF and a BOM", "\xEF\xBB\xBFOne.\r\n%\r\nTwo.\r\n", false, Lines{{"One."}, {"Two."}}},
      {"fortune, blank entries left out", "%\n\nOne.\n\n%\n%\n", false, Lines{{"One."}}},
      {"plain, a saying a line", "One.\nTwo.\n\nThree.", false, Lines{{"One."}, {"Two."}, {"Three."}}},
      {"plain paragraphs", "One,\nstill one.\n\n\nTwo.\n", true, Lines{{"One,", "still one."}, {"Two."}}},
      {"a percent inside a line is no separator", "50% off\nOne.\n", false, Lines{{"50% off"}, {"One."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_of(split_sayings(c.text, "f", c.paragraphs)), c.sayings);
  }
}

TEST(SplitSayings, LinesAndAttributions) {
  const std::vector<Saying> sayings =
      split_sayings("First.\n%\nA saying\n\t\t-- Mark Twain\n%\nOne\n\xE2\x80\x94 Someone\n", "in", false);
  ASSERT_EQ(sayings.size(), 3u);
  EXPECT_EQ(sayings[0].line, 1);
  EXPECT_EQ(sayings[1].line, 3);
  EXPECT_FALSE(sayings[0].attribution);
  EXPECT_TRUE(sayings[1].attribution);
  EXPECT_TRUE(sayings[2].attribution);
  EXPECT_EQ(sayings[2].file, "in");
}

}  // namespace
}  // namespace quoxel
