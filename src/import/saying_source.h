// SPDX-License-Identifier: MIT
// Sayings as people keep them: fortune files (entries separated by a line
// holding only "%") and plain text (one saying a line, or blank-line
// separated paragraphs). Pure: bytes in, sayings out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quoxel {

struct Saying {
  std::string file;                // where it came from, as named ("-": standard input)
  long line = 0;                   // its first line there, from 1
  std::vector<std::string> lines;  // as written, without line ends; no blank first or last line
  bool attribution = false;        // the last line names who said it ("-- Name", "— Name")
};

// Whether text is a fortune file: a line of it holds only "%".
bool is_fortune_text(std::string_view text);

// The sayings of text. A leading UTF-8 BOM is skipped; CR LF, LF and a lone
// CR all end a line. Fortune text splits at its "%" lines; plain text at
// each line, or with paragraphs at blank lines. Blank sayings are left out.
std::vector<Saying> split_sayings(std::string_view text, const std::string& file, bool paragraphs);

}  // namespace quoxel
