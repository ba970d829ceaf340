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

// What an existing quote file's bytes tell about adding entries at its end,
// gathered as they are read, piece by piece.
struct QuoteFileEnd {
  bool empty = true;
  char last = 0;         // its last byte
  bool ctrl_z = false;   // a Ctrl-Z came: the data ends there
  bool cr = false;
  bool lf = false;
  std::string start;     // its first two bytes, however the bytes come
  bool utf16 = false;    // they are a UTF-16 byte order mark
};

void scan_quote_bytes(QuoteFileEnd& end, std::string_view bytes);

// The bytes that go after the existing ones for entries: each a key line
// and two quote lines, CR LF, a blank line between entries. A last line of
// the existing file without a line end gets one first.
std::string entry_bytes(const QuoteFileEnd& existing, const std::vector<NewEntry>& entries);

// The whole quote file's bytes with entries after them; existing is kept
// byte for byte.
std::string append_entries(std::string_view existing, const std::vector<NewEntry>& entries);

// Why the existing file cannot take entries at its end, or nothing: a
// Ctrl-Z (the data ends there, so entries after it would never be read),
// LF line ends without a CR (the whole file reads as one line), or UTF-16
// text (entries of single bytes after it would be neither).
std::string why_not_appendable(const QuoteFileEnd& existing);
std::string why_not_appendable(std::string_view existing);

// quoxel.cfg with line 5 set to count: lines 1 to 4 and whatever follows
// line 5 byte for byte. Empty when the file has fewer than four lines.
std::string with_quote_count(std::string_view config, long count);

// The count on line 5 of quoxel.cfg as the program reads it, or 0 where
// the file has no such line or no number there.
long quote_count_of(std::string_view config);

// Whether a quote line would be read as a key line ("12:" with spaces
// around it), the key of a number a draw can give: the scan would take it
// for that entry's key.
bool reads_as_key_line(std::string_view line);

}  // namespace quoxel
