// SPDX-License-Identifier: MIT
#include "import/saying_fit.h"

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
// halves within width: the most even such break.
std::optional<std::pair<std::string, std::string>> keep_a_break(const std::vector<std::string>& lines,
                                                                std::size_t width) {
  std::optional<std::pair<std::string, std::string>> best;
  for (std::size_t cut = 1; cut < lines.size(); ++cut) {
    std::string first = joined(lines, 0, cut);
    std::string second = joined(lines, cut, lines.size());
    if (first.empty() || second.empty() || first.size() > width || second.size() > width) continue;
    const auto longer = [](const std::pair<std::string, std::string>& p) {
      return std::max(p.first.size(), p.second.size());
    };
    std::pair<std::string, std::string> candidate{std::move(first), std::move(second)};
    if (!best || longer(candidate) < longer(*best)) best = std::move(candidate);
  }
  return best;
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
  if (auto kept = keep_a_break(lines, width)) return kept;
  return reflow(joined(lines, 0, lines.size()), width);
}

}  // namespace

FittedSaying fit_saying(const std::vector<std::string>& source, bool attribution, std::size_t width) {
  std::vector<std::string> lines;
  for (const std::string& line : source) lines.push_back(trimmed(line));
  FittedSaying fitted;
  if (attribution && lines.size() >= 2) {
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
