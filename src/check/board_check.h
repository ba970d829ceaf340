// SPDX-License-Identifier: MIT
// The checks behind quoxel-check: faults in a board's files that a run
// would only show on the day they matter. Pure: the caller reads the files
// with the program's own reader and feeds what it read.
#pragma once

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
};

// "file:line: message", or "file: message" for the file as a whole.
std::string format_finding(const Finding& finding);

// The configuration's own values: the board name's length, the count.
std::vector<Finding> check_config_values(const Config& config);

// The state of a pass over the quote file, a line at a time.
struct QuoteFileCheck {
  std::int16_t quote_count = 0;
  std::map<long, long> entries;  // number -> line of its first key line
  long entry_number = 0;         // the entry whose quote lines come next
  long entry_line = 0;
  int quote_lines_left = 0;
  long lf_lines = 0;
  long utf8_lines = 0;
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
