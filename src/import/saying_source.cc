// SPDX-License-Identifier: MIT
#include "import/saying_source.h"

namespace quoxel {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
constexpr std::string_view em_dash = "\xE2\x80\x94";
constexpr std::string_view horizontal_bar = "\xE2\x80\x95";

std::string_view trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// The lines of text with their line ends removed.
std::vector<std::string_view> lines_of(std::string_view text) {
  if (text.starts_with(utf8_bom)) text.remove_prefix(utf8_bom.size());
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n') continue;
    lines.push_back(text.substr(start, at - start));
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    start = at + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool names_a_sayer(std::string_view line) {
  const std::string_view text = trimmed(line);
  return text.starts_with("--") || text.starts_with(em_dash) || text.starts_with(horizontal_bar);
}

// Adds the lines [from, to) as one saying, blank lines around it dropped.
void add_saying(std::vector<Saying>& sayings, const std::vector<std::string_view>& lines, std::size_t from,
                std::size_t to, const std::string& file) {
  while (from < to && trimmed(lines[from]).empty()) ++from;
  while (to > from && trimmed(lines[to - 1]).empty()) --to;
  if (from == to) return;
  Saying saying;
  saying.file = file;
  saying.line = static_cast<long>(from) + 1;
  for (std::size_t i = from; i < to; ++i) saying.lines.emplace_back(lines[i]);
  saying.attribution = saying.lines.size() >= 2 && names_a_sayer(saying.lines.back());
  sayings.push_back(std::move(saying));
}

}  // namespace

bool is_fortune_text(std::string_view text) {
  for (std::string_view line : lines_of(text)) {
    if (line == "%") return true;
  }
  return false;
}

std::vector<Saying> split_sayings(std::string_view text, const std::string& file, bool paragraphs) {
  const std::vector<std::string_view> lines = lines_of(text);
  const bool fortune = is_fortune_text(text);
  std::vector<Saying> sayings;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    const bool end = i == lines.size();
    if (fortune) {
      if (end || lines[i] == "%") {
        add_saying(sayings, lines, from, i, file);
        from = i + 1;
      }
    } else if (paragraphs) {
      if (end || trimmed(lines[i]).empty()) {
        add_saying(sayings, lines, from, i, file);
        from = i + 1;
      }
    } else if (!end) {
      add_saying(sayings, lines, i, i + 1, file);
    }
  }
  return sayings;
}

}  // namespace quoxel
