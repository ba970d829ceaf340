// SPDX-License-Identifier: MIT
#include "import/quote_file_import.h"

#include <optional>

#include "check/board_check.h"
#include "input/number_field.h"
#include "input/quote_pick.h"
#include "input/text.h"
#include "input/text_file.h"

namespace quoxel {
namespace {

// Builds, in memory, the bytes to add to a quote file and the config text with a new count.
// scan_quote_bytes sums up the existing bytes in a QuoteFileEnd, chunk by chunk and in file order,
// and entry_bytes and why_not_appendable work from that summary alone. entry_bytes does not ask
// whether appending makes sense, so a caller has to consult why_not_appendable itself. Both config
// functions step over four lines to reach the count on the fifth.
constexpr std::string_view line_end = "\r\n";

// Where the line starting at from ends, its line end included, by the line
// rules: a CR ends a line, and an LF right after it belongs to it.
std::size_t after_line(std::string_view text, std::size_t from) {
  // A lone LF ends nothing: in "a\nb\r\nc", starting from 0, the line ends at 5.
  const std::size_t cr = text.find('\r', from);
  if (cr == std::string_view::npos) return text.size();
  return cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
}

}  // namespace

void scan_quote_bytes(QuoteFileEnd& end, std::string_view bytes) {
  if (bytes.empty()) return;
  // The first two bytes may arrive in separate chunks, so start carries over until it holds both.
  if (end.start.size() < 2) {
    end.start += bytes.substr(0, 2 - end.start.size());
    end.utf16 = starts_as_utf16(end.start);
  }
  end.empty = false;
  end.last = bytes.back();
  end.ctrl_z = end.ctrl_z || bytes.find('\x1A') != std::string_view::npos;
  end.cr = end.cr || bytes.find('\r') != std::string_view::npos;
  end.lf = end.lf || bytes.find('\n') != std::string_view::npos;
}

std::string entry_bytes(const QuoteFileEnd& existing, const std::vector<NewEntry>& entries) {
  std::string out;
  bool first = existing.empty;
  // Closes an unfinished last line; the loop then adds the blank line between entries. A file
  // ending in "x" gets two line ends before the first key, one ending in a line end gets one, an
  // empty file none.
  if (!existing.empty && existing.last != '\n' && existing.last != '\r') out += line_end;
  for (const NewEntry& entry : entries) {
    if (!first) out += line_end;
    first = false;
    out += make_quote_key(static_cast<float>(entry.number));
    out += line_end;
    out += entry.line1;
    out += line_end;
    out += entry.line2;
    out += line_end;
  }
  return out;
}

std::string append_entries(std::string_view existing, const std::vector<NewEntry>& entries) {
  QuoteFileEnd end;
  scan_quote_bytes(end, existing);
  return std::string(existing) + entry_bytes(end, entries);
}

std::string why_not_appendable(const QuoteFileEnd& existing) {
  if (existing.utf16) return std::string(utf16_advice);
  if (existing.ctrl_z) return "it holds a Ctrl-Z, where its data ends: entries after it would never be read";
  if (existing.lf && !existing.cr) {
    return "its lines end in LF alone, so it reads as one line: save it with CR LF line ends first";
  }
  return {};
}

std::string why_not_appendable(std::string_view existing) {
  QuoteFileEnd end;
  scan_quote_bytes(end, existing);
  return why_not_appendable(end);
}

std::string with_quote_count(std::string_view config, long count) {
  std::size_t at = 0;
  for (int line = 0; line < 4; ++line) {
    // Fewer than four lines: the empty result means there is no new text to write.
    if (at >= config.size()) return {};
    at = after_line(config, at);
  }
  // With exactly four finished lines nothing follows, and the count becomes a new fifth line.
  const std::string_view rest = at < config.size() ? config.substr(after_line(config, at)) : std::string_view();
  std::string out(config.substr(0, at));
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') return {};  // line 4 has no end: no line 5 yet
  return out + std::to_string(count) + std::string(line_end) + std::string(rest);
}

long quote_count_of(std::string_view config) {
  std::size_t at = 0;
  for (int line = 0; line < 4; ++line) {
    if (at >= config.size()) return 0;
    at = after_line(config, at);
  }
  const std::size_t end = config.find('\r', at);
  const std::optional<std::int16_t> count =
      field_to_integer(config.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
  // A field that does not parse gives 0, the same as a config too short to have one.
  return count ? *count : 0;
}

bool reads_as_key_line(std::string_view line) {
  long number = 0;
  return parse_key_line(left_trim(right_trim(line)), number);
}

}  // namespace quoxel
