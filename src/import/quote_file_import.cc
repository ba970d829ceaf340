// SPDX-License-Identifier: MIT
#include "import/quote_file_import.h"

#include "check/board_check.h"
#include "input/quote_pick.h"
#include "input/text.h"

namespace quoxel {
namespace {

constexpr std::string_view line_end = "\r\n";

// Where the line starting at from ends, its line end included, by the line
// rules: a CR ends a line, and an LF right after it belongs to it.
std::size_t after_line(std::string_view text, std::size_t from) {
  const std::size_t cr = text.find('\r', from);
  if (cr == std::string_view::npos) return text.size();
  return cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
}

}  // namespace

std::string append_entries(std::string_view existing, const std::vector<NewEntry>& entries) {
  std::string out(existing);
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += line_end;
  for (const NewEntry& entry : entries) {
    if (!out.empty()) out += line_end;
    out += make_quote_key(static_cast<float>(entry.number));
    out += line_end;
    out += entry.line1;
    out += line_end;
    out += entry.line2;
    out += line_end;
  }
  return out;
}

std::string why_not_appendable(std::string_view existing) {
  if (existing.find('\x1A') != std::string_view::npos) {
    return "it holds a Ctrl-Z, where its data ends: entries after it would never be read";
  }
  if (existing.find('\n') != std::string_view::npos && existing.find('\r') == std::string_view::npos) {
    return "its lines end in LF alone, so it reads as one line: save it with CR LF line ends first";
  }
  return {};
}

std::string with_quote_count(std::string_view config, long count) {
  std::size_t at = 0;
  for (int line = 0; line < 4; ++line) {
    if (at >= config.size()) return {};
    at = after_line(config, at);
  }
  const std::string_view rest = at < config.size() ? config.substr(after_line(config, at)) : std::string_view();
  std::string out(config.substr(0, at));
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') return {};  // line 4 has no end: no line 5 yet
  return out + std::to_string(count) + std::string(line_end) + std::string(rest);
}

bool reads_as_key_line(std::string_view line) {
  long number = 0;
  return parse_key_line(left_trim(right_trim(line)), number);
}

}  // namespace quoxel
