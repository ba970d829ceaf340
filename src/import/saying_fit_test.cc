// SPDX-License-Identifier: MIT
#include "import/saying_fit.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

// Runs fit_saying over a table of source lines, attribution flags and expected outcomes at a width
// of 73, then over a box of width 10. Several rows are built from runs of 73 or 74 bytes, so the
// limit is met from both sides. The others cover the choice of break, the trimming of spaces and
// the fate of the attribution line.
TEST(FitSaying, TwoLinesAtWordBoundariesOrNothing) {
  const std::string w73(73, 'a');
  const std::string w74(74, 'b');
  const struct {
    const char* name;
    std::vector<std::string> lines;
    bool attribution;
    FitResult result;
    std::string line1;
    std::string line2;
  } cases[] = {
      {"one short line", {"Slow water still fills the well."}, false, FitResult::fits,
       "Slow water still fills the well.", ""},
      {"73 and 73 bytes", {w73, w73}, false, FitResult::fits, w73, w73},
      {"74 bytes with no space", {w74}, false, FitResult::too_long, "", ""},
      {"73 + 73 as one line", {w73 + " " + w73}, false, FitResult::fits, w73, w73},
      {"a third line's worth", {w73 + " " + w73 + " x"}, false, FitResult::too_long, "", ""},
      {"the source's break kept", {"First line here,", "and the second."}, false, FitResult::fits,
       "First line here,", "and the second."},
      {"three source lines, the most even break", {"aaaa", "bb", "cccc cccc cccc"}, false, FitResult::fits,
       "aaaa bb", "cccc cccc cccc"},
      {"reflowed when no break fits", {std::string(60, 'x') + " yyyy zzzz", "end"}, false, FitResult::fits,
       std::string(60, 'x') + " yyyy zzzz", "end"},
      {"indentation and trailing spaces go, inner runs stay", {"  a  b  "}, false, FitResult::fits, "a  b", ""},
      {"attribution on line 2", {"Deep roots outlast the storm.", "    -- Old saying"}, true, FitResult::fits,
       "Deep roots outlast the storm.", "-- Old saying"},
      {"an attribution with nothing above it is the saying", {"", "-- Someone"}, true, FitResult::fits,
       "-- Someone", ""},
      {"attribution dropped", {std::string(50, 'w') + " " + std::string(50, 'v'), "-- Someone"}, true,
       FitResult::attribution_dropped, std::string(50, 'w'), std::string(50, 'v')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FittedSaying fitted = fit_saying(c.lines, c.attribution, 73);
    EXPECT_EQ(fitted.result, c.result);
    // A saying that does not fit is judged by its result alone; what line1 and line2 hold then is
    // not pinned down here.
    if (c.result == FitResult::too_long) continue;
    EXPECT_EQ(fitted.line1, c.line1);
    EXPECT_EQ(fitted.line2, c.line2);
  }
}

TEST(FitSaying, ANarrowerBox) {
  // These 23 bytes cannot fit: two lines of 10, plus the one space the break replaces, take 21 at
  // most.
  const FittedSaying fitted = fit_saying({"one two three four five"}, false, 10);
  EXPECT_EQ(fitted.result, FitResult::too_long);
  const FittedSaying fits = fit_saying({"one two three four"}, false, 10);
  EXPECT_EQ(fits.line1, "one two");
  EXPECT_EQ(fits.line2, "three four");
}

}  // namespace
}  // namespace quoxel
