// SPDX-License-Identifier: MIT
#include "import/saying_source.h"

#include <cstdint>
#include <utility>

#include "input/text_file.h"

namespace quoxel {
namespace {

// Cuts a stream of bytes into lines and gathers the lines into sayings. Bytes of an input of
// unknown kind wait in head until decide settles it; from then on take drops a BOM, take_text
// finds the line ends, and end_line hands each line to add_line or lets finish_saying append the
// saying to out. All state between calls is in the SayingReader, so a line or a saying may span
// several reads. Callers run start_reading, then read_bytes as often as needed, then read_end,
// without which the last saying is lost.
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
constexpr std::string_view em_dash = "\xE2\x80\x94";
constexpr std::string_view horizontal_bar = "\xE2\x80\x95";

std::string_view trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

bool names_a_sayer(std::string_view line) {
  const std::string_view text = trimmed(line);
  return text.starts_with("--") || text.starts_with(em_dash) || text.starts_with(horizontal_bar);
}

// Does nothing when no saying is open, so separators in a row give no empty sayings. Blank lines
// still waiting are dropped here, which keeps them off the end of a saying.
void finish_saying(SayingReader& reader, std::vector<Saying>& out) {
  if (!reader.gathering) return;
  Saying& saying = reader.saying;
  // With a single line there is nothing to attribute, so a lone "-- Name" stays the saying itself.
  saying.attribution = !saying.oversized && saying.lines.size() >= 2 && names_a_sayer(saying.lines.back());
  out.push_back(std::exchange(reader.saying, Saying{}));
  reader.gathering = false;
  reader.saying_bytes = 0;
  reader.blank_lines_waiting = 0;
}

// A line of the saying being gathered; blank lines before it start nothing,
// and blank lines after it wait until a line of text follows them.
void add_line(SayingReader& reader, long number) {
  // line holds only the start of a very long line, so it can be judged blank only when line_bytes
  // shows that all of it was kept.
  const bool blank = reader.line_bytes <= max_saying_bytes && trimmed(reader.line).empty();
  if (!reader.gathering) {
    if (blank) return;
    reader.saying.file = reader.file;
    reader.saying.line = number;
    reader.gathering = true;
  }
  if (blank) {
    ++reader.blank_lines_waiting;
    return;
  }
  Saying& saying = reader.saying;
  // Each line counts one byte for its end, and each waiting blank line counts one: "ab", a blank
  // line and "cd" make 3 + 1 + 3 = 7. A single line of 4095 bytes just fits the limit.
  reader.saying_bytes += static_cast<std::size_t>(reader.blank_lines_waiting) + reader.line_bytes + 1;
  if (!saying.oversized) {
    saying.lines.insert(saying.lines.end(), static_cast<std::size_t>(reader.blank_lines_waiting), std::string());
  }
  reader.blank_lines_waiting = 0;
  if (reader.saying_bytes > max_saying_bytes) {
    // The saying stays open and saying_bytes stays over the limit, so its later lines end up here
    // too and it still comes out as one saying.
    saying.oversized = true;
    saying.lines = {};
    return;
  }
  saying.lines.push_back(reader.line);
}

void end_line(SayingReader& reader, std::vector<Saying>& out) {
  const long number = ++reader.lines_done;
  // Tested before the letters are turned back, so the delimiter is compared as it stands in the
  // file.
  const bool percent = reader.line_bytes == 1 && reader.line[0] == reader.delimiter;
  if (reader.rot13) {
    // Only ASCII letters change, and each keeps its case, so the second test cannot undo the
    // first: u is 20, 33 % 26 is 7, which gives h.
    for (char& c : reader.line) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
      if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    }
  }
  switch (reader.kind) {
    case SourceKind::fortune:
      if (percent) {
        finish_saying(reader, out);
      } else {
        add_line(reader, number);
      }
      break;
    // Only plain text gets here, since decide sets the kind before any line is cut.
    default:
      if (!reader.paragraphs) {
        add_line(reader, number);
        finish_saying(reader, out);
      } else if (reader.line_bytes <= max_saying_bytes && trimmed(reader.line).empty()) {
        finish_saying(reader, out);
      } else {
        add_line(reader, number);
      }
      break;
  }
  reader.line.clear();
  reader.line_bytes = 0;
}

// The bytes once the kind is known.
void take_text(SayingReader& reader, std::string_view bytes, std::vector<Saying>& out);

// A BOM at the start is skipped, also when it comes split between pieces.
void take(SayingReader& reader, std::string_view bytes, std::vector<Saying>& out) {
  if (!reader.started && reader.bom_bytes == 0) reader.utf16 = starts_as_utf16(bytes);
  while (!reader.started && !bytes.empty()) {
    if (bytes.front() == utf8_bom[reader.bom_bytes]) {
      bytes.remove_prefix(1);
      if (++reader.bom_bytes == utf8_bom.size()) reader.started = true;
      continue;
    }
    // Not a BOM after all: what looked like its start is text.
    reader.started = true;
    // Earlier pieces are gone by now, so the matched bytes are taken from the constant: EF BB and
    // then x gives back EF BB before the x.
    take_text(reader, utf8_bom.substr(0, reader.bom_bytes), out);
  }
  take_text(reader, bytes, out);
}

void take_text(SayingReader& reader, std::string_view bytes, std::vector<Saying>& out) {
  // The length is needed for the NUL to count as one of the stops.
  constexpr std::string_view stops("\r\n\0", 3);
  std::size_t at = 0;
  while (at < bytes.size() && reader.refused.empty()) {
    // The LF of a CR LF may open the next piece, so the skip is decided here and not where the CR
    // was found.
    if (reader.after_cr) {
      reader.after_cr = false;
      if (bytes[at] == '\n') {
        ++at;
        continue;
      }
    }
    const std::size_t stop = std::min(bytes.find_first_of(stops, at), bytes.size());
    const std::size_t run = stop - at;
    // Storage stops at one byte past the saying limit while line_bytes counts on, so a huge line
    // costs little memory.
    if (reader.line.size() <= max_saying_bytes) {
      reader.line.append(bytes.substr(at, std::min(run, max_saying_bytes + 1 - reader.line.size())));
    }
    reader.line_bytes += run;
    // Checked on unfinished lines too, so input without line ends is refused once it passes the
    // limit.
    if (reader.line_bytes > max_source_line_bytes) {
      reader.refused = "a line longer than 1 MiB: not a text file";
      return;
    }
    at = stop;
    if (at == bytes.size()) break;
    if (bytes[at] == '\0') {
      reader.refused = reader.utf16 ? "it holds NUL bytes: " + std::string(utf16_advice)
                                    : "it holds NUL bytes: not a text file";
      return;
    }
    reader.after_cr = bytes[at] == '\r';
    ++at;
    end_line(reader, out);
  }
}

// Settles the kind from the first bytes, then reads them.
void decide(SayingReader& reader, bool whole, std::vector<Saying>& out) {
  std::string_view head = reader.head;
  if (!whole) {
    // Only lines that have ended count.
    const std::size_t last_end = head.find_last_of("\r\n");
    // A "%" at the very end may be the start of a longer line such as "%off", so the unfinished
    // line is left out of the probe. take still gets all the bytes.
    head = last_end == std::string_view::npos ? std::string_view() : head.substr(0, last_end + 1);
  }
  reader.kind = is_fortune_text(head) ? SourceKind::fortune : SourceKind::plain;
  const std::string bytes = std::exchange(reader.head, std::string());
  take(reader, bytes, out);
}

}  // namespace

// Giving a kind skips the probe. rot13 and delimiter are set on the result before the first bytes
// are read; the probe itself knows only "%".
SayingReader start_reading(const std::string& file, bool paragraphs, SourceKind kind) {
  SayingReader reader;
  reader.file = file;
  reader.paragraphs = paragraphs;
  reader.kind = kind;
  return reader;
}

void read_bytes(SayingReader& reader, std::string_view bytes, std::vector<Saying>& out) {
  if (!reader.refused.empty()) return;
  if (reader.kind == SourceKind::undecided) {
    reader.head.append(bytes);
    // No saying comes out before this point or the end of the input.
    if (reader.head.size() >= fortune_probe_bytes) decide(reader, false, out);
    return;
  }
  take(reader, bytes, out);
}

void read_end(SayingReader& reader, std::vector<Saying>& out) {
  if (reader.kind == SourceKind::undecided) decide(reader, true, out);
  // The input ended inside what looked like a BOM, so those bytes are text.
  if (!reader.started && reader.bom_bytes > 0) {
    reader.started = true;
    take_text(reader, utf8_bom.substr(0, reader.bom_bytes), out);
  }
  if (!reader.refused.empty()) return;
  // A last line without a line end still counts; after a line end line_bytes is 0 and no extra
  // line is made.
  if (reader.line_bytes > 0) end_line(reader, out);
  finish_saying(reader, out);
}

bool read_fortune_index(std::string_view header, FortuneIndex& index) {
  constexpr std::size_t header_size = 24;
  constexpr std::uint32_t rotated_flag = 0x4;
  if (header.size() < header_size) return false;
  const auto number = [&](std::size_t at) {
    std::uint32_t value = 0;
    // The cast keeps bytes from 0x80 up from being sign-extended into the higher bits. Bytes 0, 0,
    // 1, 0 give 256.
    for (std::size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(header[at + k]);
    return value;
  };
  const std::uint32_t version = number(0);
  // Ordinary text fails here, as its first four letters make a far larger number. index is left as
  // it was.
  if (version != 1 && version != 2) return false;
  index.rotated = (number(16) & rotated_flag) != 0;
  index.delimiter = header[20];
  return true;
}

bool is_fortune_text(std::string_view text) {
  if (text.starts_with(utf8_bom)) text.remove_prefix(utf8_bom.size());
  std::size_t start = 0;
  while (start < text.size()) {
    // A CR LF gives an extra empty line here, which does no harm as only "%" is looked for. A last
    // line without an end counts too.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start) == "%") return true;
    start = end + 1;
  }
  return false;
}

// For a refused text this returns the sayings completed before the refusal, without the reason.
std::vector<Saying> split_sayings(std::string_view text, const std::string& file, bool paragraphs) {
  SayingReader reader = start_reading(file, paragraphs);
  std::vector<Saying> sayings;
  read_bytes(reader, text, sayings);
  read_end(reader, sayings);
  return sayings;
}

}  // namespace quoxel
