// SPDX-License-Identifier: MIT
// The checks behind quoxel-check: faults in a board's files that a run
// would only show on the day they matter. Pure: the caller reads the files
// with the program's own reader and feeds what it read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "input/config.h"

namespace quoxel {

struct Finding {
  std::string file;
  long line = 0;  // 0: the file as a whole
  std::string message;
  bool note = false;  // worth knowing, but no fault of the files
};

// "file:line: message", or "file: message" for the file as a whole; a note
// says "note: " before its message.
std::string format_finding(const Finding& finding);

// The configuration's own values: the board name's length, the count.
std::vector<Finding> check_config_values(const Config& config);

// The kinds of finding that can come on any number of lines. Each kind is
// reported on its first shown_per_kind lines; finish_quote_check counts the
// rest in one line, so that the findings stay few whatever the file.
enum class LineFinding { bare_lf, utf8, near_miss_key, long_quote_line, repeated_entry, never_drawn };
inline constexpr std::size_t line_finding_kinds = 6;
inline constexpr long shown_per_kind = 5;

// The most findings a pass over the quote file gives: shown_per_kind of
// each kind and a count of the rest, an entry cut short, the missing
// numbers, and a read that failed.
inline constexpr std::size_t max_quote_findings = line_finding_kinds * (shown_per_kind + 1) + 3;

// The state of a pass over the quote file, a line at a time. Its size is
// bounded whatever the file: entries by the range of key numbers (-32767
// to 32767), findings by max_quote_findings.
struct QuoteFileCheck {
  std::int16_t quote_count = 0;
  int code_page = 437;           // the board's, named in the UTF-8 finding
  std::map<long, long> entries;  // number -> line of its first key line
  long entry_number = 0;         // the entry whose quote lines come next
  long entry_line = 0;
  int quote_lines_left = 0;
  std::array<long, line_finding_kinds> lines_of_kind{};  // lines that had each kind
  std::vector<Finding> findings;
};

QuoteFileCheck start_quote_check(std::int16_t quote_count);

// One line as read_line gave it; line_number counts from 1.
void check_quote_line(QuoteFileCheck& check, long line_number, std::string_view text);

// After the last line: entries cut short by the end of the data, numbers
// with no entry.
void finish_quote_check(QuoteFileCheck& check);

// The number whose key text is exactly key_text ("250:"), if it is one.
bool parse_key_line(std::string_view key_text, long& number);

}  // namespace quoxel
