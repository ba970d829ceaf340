// SPDX-License-Identifier: MIT
#include "input/text.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

// left and right are each the result of trimming text itself on one side, not of one trim after
// the other.
struct TrimCase {
  const char* name;
  std::string text;
  std::string left;
  std::string right;
};

TEST(Trim, RemovesSpacesOnly) {
  // Only the space byte is trimmed, so a tab stops the trim. The last row gives its length as 2
  // because a plain C string would end at the NUL; its space stays, being at neither end.
  const TrimCase cases[] = {
      {"spaces then tab", "  \tx", "\tx", "  \tx"},
      {"trailing tab stays", "x \t", "x \t", "x \t"},
      {"all spaces", "    ", "", ""},
      {"empty", "", "", ""},
      {"both ends", "  a b  ", "a b  ", "  a b"},
      {"NUL and 255 stay", std::string("\0 ", 2) + "\xFF", std::string("\0 ", 2) + "\xFF",
       std::string("\0 ", 2) + "\xFF"},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(left_trim(c.text), c.left);
    EXPECT_EQ(right_trim(c.text), c.right);
  }
}

// The cut is at the right end only: "  ab" at width 3 gives "  a", with both leading spaces kept.
TEST(FitField, CutsOrPadsToExactWidth) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t width;
    std::string expected;
  } const cases[] = {
      {"padded", "abc", 5, "abc  "},
      {"cut", "abcdef", 3, "abc"},
      {"empty", "", 4, "    "},
      {"exact", "abcd", 4, "abcd"},
      {"leading spaces count", "  ab", 3, "  a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fit_field(c.text, c.width), c.expected);
  }
}

}  // namespace
}  // namespace quoxel
