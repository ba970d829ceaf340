// SPDX-License-Identifier: MIT
#include "import/saying_fit.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace quoxel {
namespace {

std::string trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(line.substr(first, line.find_last_not_of(' ') - first + 1));
}

std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    if (lines[i].empty()) continue;
    if (!text.empty()) text += ' ';
    text += lines[i];
  }
  return text;
}

// Two lines from the source's own line breaks, if one break leaves both
// halves within width: the most even such break. The halves' lengths come
// from running sums, so that each cut costs the same however many lines
// there are; only the chosen cut's text is built.
std::optional<std::pair<std::string, std::string>> keep_a_break(const std::vector<std::string>& lines,
                                                                std::size_t width) {
  if (lines.size() < 2) return std::nullopt;
  // joined_before[cut]: the length of lines [0, cut) joined; words_before:
  // how many of them are not empty.
  std::vector<std::size_t> joined_before(lines.size() + 1, 0);
  std::vector<std::size_t> words_before(lines.size() + 1, 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool word = !lines[i].empty();
    words_before[i + 1] = words_before[i] + (word ? 1 : 0);
    joined_before[i + 1] = joined_before[i] + lines[i].size() + (word && words_before[i] > 0 ? 1 : 0);
  }
  const std::size_t total_words = words_before.back();
  const std::size_t total_length = joined_before.back();
  std::size_t best_cut = 0;
  std::size_t best_longer = 0;
  for (std::size_t cut = 1; cut < lines.size(); ++cut) {
    const std::size_t first = joined_before[cut];
    const std::size_t first_words = words_before[cut];
    if (first_words == 0 || first_words == total_words) continue;
    // The separator before the second half's first word belongs to neither.
    const std::size_t second = total_length - first - 1;
    if (first > width || second > width) continue;
    const std::size_t longer = std::max(first, second);
    if (best_cut == 0 || longer < best_longer) {
      best_cut = cut;
      best_longer = longer;
    }
  }
  if (best_cut == 0) return std::nullopt;
  return std::pair{joined(lines, 0, best_cut), joined(lines, best_cut, lines.size())};
}

// The text in two lines at a space, line 1 as full as width allows.
std::optional<std::pair<std::string, std::string>> reflow(const std::string& text, std::size_t width) {
  if (text.size() <= width) return std::pair{text, std::string()};
  // The last space at which line 1 ends within width.
  for (std::size_t cut = std::min(width, text.size() - 1) + 1; cut-- > 0;) {
    if (text[cut] != ' ') continue;
    std::string first = trimmed(std::string_view(text).substr(0, cut));
    std::string second = trimmed(std::string_view(text).substr(cut));
    if (first.empty()) break;
    if (first.size() <= width && second.size() <= width) return std::pair{std::move(first), std::move(second)};
    break;  // an earlier cut only makes line 2 longer
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> two_lines(const std::vector<std::string>& lines,
                                                             std::size_t width) {
  // Spaces may go at the cut, but every other byte stays: two lines of
  // width hold at most twice that.
  std::size_t fixed_bytes = 0;
  for (const std::string& line : lines) {
    fixed_bytes += line.size() - static_cast<std::size_t>(std::count(line.begin(), line.end(), ' '));
    if (fixed_bytes > 2 * width) return std::nullopt;
  }
  if (auto kept = keep_a_break(lines, width)) return kept;
  return reflow(joined(lines, 0, lines.size()), width);
}

}  // namespace

FittedSaying fit_saying(const std::vector<std::string>& source, bool attribution, std::size_t width) {
  std::vector<std::string> lines;
  bool anything = false;
  for (const std::string& line : source) {
    lines.push_back(trimmed(line));
    anything = anything || !lines.back().empty();
  }
  FittedSaying fitted;
  if (!anything) {
    fitted.result = FitResult::empty;
    return fitted;
  }
  // An attribution needs a saying before it: with nothing left above it
  // (control bytes only), the line is the saying.
  if (attribution && lines.size() >= 2 && !joined(lines, 0, lines.size() - 1).empty()) {
    const std::string sayer = lines.back();
    lines.pop_back();
    const std::string body = joined(lines, 0, lines.size());
    if (body.size() <= width && sayer.size() <= width) {
      fitted = {FitResult::fits, body, sayer};
      return fitted;
    }
    if (auto both = two_lines(lines, width)) {
      fitted = {FitResult::attribution_dropped, both->first, both->second};
    }
    return fitted;
  }
  if (auto both = two_lines(lines, width)) fitted = {FitResult::fits, both->first, both->second};
  return fitted;
}

}  // namespace quoxel
