// SPDX-License-Identifier: MIT
// Sayings as people keep them: fortune files (entries separated by a line
// holding only "%") and plain text (one saying a line, or blank-line
// separated paragraphs). Pure: bytes in, sayings out, read as a stream in
// pieces of any size, with memory bounded whatever the input is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quoxel {

// A saying of more bytes than this as written (its lines and line ends, the
// blank lines around it not counted) cannot fit two quote lines whatever it
// holds: it is counted as too long and its text is not kept.
inline constexpr std::size_t max_saying_bytes = 4096;

// A line longer than this is no line of a saying file: the input is refused.
inline constexpr std::size_t max_source_line_bytes = 1024 * 1024;

// A file is read as a fortune file when a line holding only "%" comes
// within this many bytes of its start (or a fortune index says it is one).
inline constexpr std::size_t fortune_probe_bytes = 64 * 1024;

struct Saying {
  std::string file;                // where it came from, as named ("-": standard input)
  long line = 0;                   // its first line there, from 1
  std::vector<std::string> lines;  // as written, without line ends; no blank first or last line
  bool attribution = false;        // the last line names who said it ("-- Name", "— Name")
  bool oversized = false;          // more than max_saying_bytes: lines left empty
};

enum class SourceKind { undecided, fortune, plain };

// The reader of one input, fed its bytes piece by piece.
struct SayingReader {
  std::string file;
  bool paragraphs = false;
  SourceKind kind = SourceKind::undecided;
  char delimiter = '%';  // a fortune file's separator line holds only this
  bool rot13 = false;    // a fortune file stored rotated: letters are turned back
  std::string refused;  // why the input is no saying file; set once, reading stops
  // Undecided: the first bytes, until a "%" line or fortune_probe_bytes.
  std::string head;
  // The line being read, kept up to max_saying_bytes + 1 bytes.
  std::string line;
  std::size_t line_bytes = 0;  // its length as read
  bool after_cr = false;       // the last byte was a CR: an LF next belongs to it
  bool started = false;        // past where a BOM may stand
  std::size_t bom_bytes = 0;   // bytes of a BOM seen so far
  bool utf16 = false;          // it starts with a UTF-16 byte order mark
  long lines_done = 0;
  // The saying being gathered.
  Saying saying;
  bool gathering = false;
  std::size_t saying_bytes = 0;
  long blank_lines_waiting = 0;  // blank lines after its last line, kept only if more follows
};

// A fresh reader. A fortune index beside the file may have said the kind.
SayingReader start_reading(const std::string& file, bool paragraphs, SourceKind kind = SourceKind::undecided);

// What the index that strfile makes beside a fortune file says of it.
struct FortuneIndex {
  bool rotated = false;  // its sayings are stored ROT13
  char delimiter = '%';
};

// The index's header (its first 24 bytes: five 32-bit big-endian numbers,
// the version first and the flags fifth, then the delimiter), or nothing
// when the bytes are no such header.
bool read_fortune_index(std::string_view header, FortuneIndex& index);

// Reads the next bytes; sayings completed by them are appended to out.
void read_bytes(SayingReader& reader, std::string_view bytes, std::vector<Saying>& out);

// The input has ended: the last saying, if any, is appended to out.
void read_end(SayingReader& reader, std::vector<Saying>& out);

// Whether text is a fortune file: a line of it holds only "%".
bool is_fortune_text(std::string_view text);

// The sayings of a whole text, as a reader gives them. A leading UTF-8 BOM
// is skipped; CR LF, LF and a lone CR all end a line. Fortune text splits
// at its "%" lines; plain text at each line, or with paragraphs at blank
// lines. Blank sayings are left out.
std::vector<Saying> split_sayings(std::string_view text, const std::string& file, bool paragraphs);

}  // namespace quoxel
