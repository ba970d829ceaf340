// SPDX-License-Identifier: MIT
// A saying fitted to the two quote lines the screens show. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quoxel {

// The width of a quote field on the screens, and so the widest quote line.
inline constexpr std::size_t widest_quote_line = 73;

enum class FitResult {
  fits,
  attribution_dropped,  // fits, but only without its attribution line
  too_long,             // does not fit two lines at word boundaries
  empty,                // nothing is left to show (spaces, control bytes)
};

struct FittedSaying {
  FitResult result = FitResult::too_long;
  std::string line1;
  std::string line2;  // may be empty
};

// Fits lines (code page 437, cleaned) into two lines of at most width bytes.
// Each line is taken without its leading and trailing spaces; spaces inside
// it stay as written. When the whole fits two lines with a line break of
// the source, that break is kept; otherwise the text is reflowed at word
// boundaries, line 1 as full as it goes. A word is never cut. With
// attribution, the last line is who said it: it goes on line 2 when the
// rest fits line 1; otherwise the rest takes both lines and the
// attribution is dropped.
FittedSaying fit_saying(const std::vector<std::string>& lines, bool attribution, std::size_t width);

}  // namespace quoxel
