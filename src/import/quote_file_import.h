// SPDX-License-Identifier: MIT
// The board's files as an import leaves them: new entries after the old
// ones, and the count on line 5 of quoxel.cfg. Pure: bytes in, bytes out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quoxel {

struct NewEntry {
  long number = 0;
  std::string line1;
  std::string line2;
};

// The quote file's bytes with entries after them: each a key line and two
// quote lines, CR LF, a blank line between entries. existing is kept byte
// for byte; a last line of it without a line end gets one.
std::string append_entries(std::string_view existing, const std::vector<NewEntry>& entries);

// Why existing cannot take entries at its end, or nothing: a Ctrl-Z (the
// data ends there, so entries after it would never be read), or LF line
// ends without a CR (the whole file reads as one line).
std::string why_not_appendable(std::string_view existing);

// quoxel.cfg with line 5 set to count: lines 1 to 4 and whatever follows
// line 5 byte for byte. Empty when the file has fewer than four lines.
std::string with_quote_count(std::string_view config, long count);

// Whether a quote line would be read as a key line ("12:" with spaces
// around it), the key of a number a draw can give: the scan would take it
// for that entry's key.
bool reads_as_key_line(std::string_view line);

}  // namespace quoxel
