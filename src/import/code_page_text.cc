// SPDX-License-Identifier: MIT
#include "import/code_page_text.h"

#include <cstdio>
#include <string>

#include "import/text_encoding.h"
#include "base/cp437_glyphs.h"
#include "base/failure.h"

namespace quoxel {
namespace {

// Typographic punctuation that every board wants in its plain form, and
// that DOS code pages lack or have only at a byte a board would not want
// (a no-break space). Applied before the code page is asked, so that every
// board and every platform folds the same way.
struct Fold {
  char32_t character;
  const char* plain;
};

constexpr Fold punctuation_folds[] = {
    {0x2018, "'"},   {0x2019, "'"},   {0x201A, "'"},   {0x201B, "'"},  {0x2032, "'"},  // single quotes, prime
    {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""}, {0x2033, "\""}, // double quotes
    {0x2039, "<"},   {0x203A, ">"},                                                     // single angle quotes
    {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},  {0x2014, "-"},  // hyphens, dashes
    {0x2015, "-"},   {0x2212, "-"},   {0x2043, "-"},                                    // bar, minus, hyphen bullet
    {0x2026, "..."},                                                                     // ellipsis
    {0x2022, "*"},   {0x2023, "*"},   {0x2219, "*"},                                    // bullets
    {0x2044, "/"},                                                                       // fraction slash
    {0x00A0, " "},   {0x2000, " "},   {0x2001, " "},   {0x2002, " "},  {0x2003, " "},  // spaces
    {0x2004, " "},   {0x2005, " "},   {0x2006, " "},   {0x2007, " "},  {0x2008, " "},
    {0x2009, " "},   {0x200A, " "},   {0x202F, " "},   {0x205F, " "},  {0x3000, " "},
    {0x00AD, ""},    {0x200B, ""},    {0x200C, ""},    {0x200D, ""},   {0x2060, ""},   // invisible
    {0xFEFF, ""},
};

const Fold* fold_of(char32_t character) {
  for (const Fold& fold : punctuation_folds) {
    if (fold.character == character) return &fold;
  }
  return nullptr;
}

// The length of the UTF-8 sequence at text[at] and its code point, or 0.
std::size_t decode(std::string_view text, std::size_t at, char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80                   ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size()) return 0;
  code_point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = code_point << 6 | (next & 0x3F);
  }
  const bool overlong = (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
  if (overlong || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  return length;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// A letter and the mark that a printer struck over it, and the accented
// letter the two make: fortune files write "c BS ," for a c with cedilla.
struct Overstrike {
  char base;
  char mark;
  char32_t letter;
};

constexpr Overstrike accent_overstrikes[] = {
    {'a', '`', 0xE0}, {'a', '\'', 0xE1}, {'a', '^', 0xE2}, {'a', '~', 0xE3}, {'a', '"', 0xE4},  // à á â ã ä
    {'A', '`', 0xC0}, {'A', '\'', 0xC1}, {'A', '^', 0xC2}, {'A', '~', 0xC3}, {'A', '"', 0xC4},  // À Á Â Ã Ä
    {'c', ',', 0xE7}, {'C', ',', 0xC7},                                                         // ç Ç
    {'e', '`', 0xE8}, {'e', '\'', 0xE9}, {'e', '^', 0xEA}, {'e', '"', 0xEB},                     // è é ê ë
    {'E', '`', 0xC8}, {'E', '\'', 0xC9}, {'E', '^', 0xCA}, {'E', '"', 0xCB},                     // È É Ê Ë
    {'i', '`', 0xEC}, {'i', '\'', 0xED}, {'i', '^', 0xEE}, {'i', '"', 0xEF},                     // ì í î ï
    {'I', '`', 0xCC}, {'I', '\'', 0xCD}, {'I', '^', 0xCE}, {'I', '"', 0xCF},                     // Ì Í Î Ï
    {'n', '~', 0xF1}, {'N', '~', 0xD1},                                                         // ñ Ñ
    {'o', '`', 0xF2}, {'o', '\'', 0xF3}, {'o', '^', 0xF4}, {'o', '~', 0xF5}, {'o', '"', 0xF6},  // ò ó ô õ ö
    {'O', '`', 0xD2}, {'O', '\'', 0xD3}, {'O', '^', 0xD4}, {'O', '~', 0xD5}, {'O', '"', 0xD6},  // Ò Ó Ô Õ Ö
    {'u', '`', 0xF9}, {'u', '\'', 0xFA}, {'u', '^', 0xFB}, {'u', '"', 0xFC},                     // ù ú û ü
    {'U', '`', 0xD9}, {'U', '\'', 0xDA}, {'U', '^', 0xDB}, {'U', '"', 0xDC},                     // Ù Ú Û Ü
    {'y', '\'', 0xFD}, {'y', '"', 0xFF}, {'Y', '\'', 0xDD},                                    // ý ÿ Ý
};

bool is_letter_or_digit(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0;
}

// What a printer leaves where it struck later over earlier: the letter
// under an underline or an emphasis, the accented letter of a letter and
// its mark when the page has it (the letter alone when not), else the
// letter of the two, else the later, as a screen shows the last written.
char32_t overstruck(char32_t earlier, char32_t later, const CodePage& page) {
  if (earlier == later || later == '_' || later == ' ') return earlier;
  if (earlier == '_' || earlier == ' ') return later;
  for (const Overstrike& row : accent_overstrikes) {
    const bool pair = (earlier == static_cast<char32_t>(row.base) && later == static_cast<char32_t>(row.mark)) ||
                      (later == static_cast<char32_t>(row.base) && earlier == static_cast<char32_t>(row.mark));
    if (pair) return page_byte(page, row.letter) >= 0 ? row.letter : static_cast<char32_t>(row.base);
  }
  if (is_letter_or_digit(earlier) != is_letter_or_digit(later)) return is_letter_or_digit(earlier) ? earlier : later;
  return later;
}

// The line as a printer leaves it on paper: a backspace steps back one
// column, and what is printed there strikes over what stands in it. A tab
// is one space, as on the screens; other control characters print nothing.
std::u32string printed(const std::u32string& line, const CodePage& page) {
  std::u32string cells;
  std::size_t column = 0;
  for (char32_t c : line) {
    if (c == 0x08) {  // BS - ECMA-48 8.3.5
      if (column > 0) --column;
      continue;
    }
    if (c == '\t') c = ' ';
    if (is_control(c)) continue;
    if (column < cells.size()) {
      cells[column] = overstruck(cells[column], c, page);
    } else {
      cells.push_back(c);
    }
    ++column;
  }
  return cells;
}

constexpr char32_t esc = 0x1B;

bool in_range(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

// Where the escape sequence or control string that starts at line[at]
// ends (the index after it), by ECMA-48 5.4 and 5.6 and ECMA-35 13.2;
// at itself when line[at] starts none. One cut short by the end of the
// line ends there.
std::size_t sequence_end(const std::u32string& line, std::size_t at) {
  const std::size_t size = line.size();
  const char32_t first = line[at];
  const char32_t second = at + 1 < size ? line[at + 1] : 0;
  std::size_t next = at + 1;
  bool csi = first == 0x9B;
  bool control_string = first == 0x90 || first == 0x98 || first == 0x9D || first == 0x9E || first == 0x9F;
  if (first == esc) {
    if (at + 1 == size) return size;
    next = at + 2;
    if (second == '[') {
      csi = true;
    } else if (second == 'P' || second == 'X' || second == ']' || second == '^' || second == '_') {
      control_string = true;  // DCS, SOS, OSC, PM, APC
    } else if (second == ' ') {
      // ESC SP is an announcer only with a capital final (ECMA-35 15.2);
      // before a word it is a stray ESC, dropped alone.
      return at + 2 < size && in_range(line[at + 2], 0x40, 0x5F) ? at + 3 : at + 1;
    } else if (in_range(second, 0x21, 0x2F)) {  // nF: intermediates, then a final byte
      while (next < size && in_range(line[next], 0x20, 0x2F)) ++next;
      return next < size && in_range(line[next], 0x30, 0x7E) ? next + 1 : next;
    } else if (in_range(second, 0x30, 0x7E)) {  // Fp, Fe, Fs: ESC and one byte
      return at + 2;
    } else {
      return at + 1;  // a stray ESC
    }
  } else if (!csi && !control_string) {
    return at;
  }
  if (csi) {  // parameter bytes, intermediate bytes, the final byte
    while (next < size && in_range(line[next], 0x30, 0x3F)) ++next;
    while (next < size && in_range(line[next], 0x20, 0x2F)) ++next;
    return next < size && in_range(line[next], 0x40, 0x7E) ? next + 1 : next;
  }
  // A control string runs to ST (ESC \ or 0x9C); an OSC also ends at BEL,
  // as terminals take it.
  const bool osc = first == 0x9D || second == ']';
  for (; next < size; ++next) {
    if (line[next] == 0x9C || (osc && line[next] == 0x07)) return next + 1;
    if (line[next] == esc && next + 1 < size && line[next + 1] == '\\') return next + 2;
  }
  return size;
}

// The line without its escape sequences and control strings: a screen
// would act on them, and a board's quote line must not carry them.
std::u32string without_sequences(const std::u32string& line) {
  std::u32string kept;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = sequence_end(line, at);
    if (end == at) {
      kept.push_back(line[at++]);
    } else {
      at = end;
    }
  }
  return kept;
}

// The line from the source's encoding into UTF-8; false when it is not
// valid there.
bool to_utf8(TextConversion& conversion, std::string_view line, std::string& utf8) {
  if (conversion.from.empty()) {
    utf8.assign(line);
    return true;
  }
  return decode_to_utf8(conversion, line, utf8);
}

// Whether the page has a form of the character: ASCII, a control byte
// (dropped), a fold, or its own byte.
bool page_has(const CodePage& page, char32_t c) {
  return c < 0x80 || is_control(c) || fold_of(c) != nullptr || page_byte(page, c) >= 0;
}

}  // namespace

TextConversion::~TextConversion() { close_encodings(*this); }

void start_conversion(TextConversion& conversion, const CodePage& page, const std::string& from, bool translit) {
  conversion.page = page;
  conversion.from = from;
  conversion.translit = translit;
  open_encodings(conversion);
  if (from.empty()) return;
  // Fortune files, their % lines and every rule of the reader are ASCII:
  // an encoding that reads its bytes otherwise (EBCDIC, UTF-16, UTF-7,
  // Shift_JIS's yen for backslash) would import garbage.
  for (int byte = 0x01; byte <= 0x7F; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    std::string read;
    const bool decoded = decode_to_utf8(conversion, one, read);
    if (!decoded || read != one) {
      char shown[8];
      std::snprintf(shown, sizeof shown, "0x%02X", static_cast<unsigned>(byte));
      std::string why = "it does not keep ASCII's bytes (" + std::string(shown);
      why += decoded && !read.empty() ? " reads as " + message_quote(read) : " is no character alone";
      fail("read text in " + message_quote(from), "",
           why + "); name an encoding whose first 128 bytes are ASCII, such as ISO-8859-1, CP437 or KOI8-R");
    }
  }
}

ConvertedLine convert_line(TextConversion& conversion, std::string_view line) {
  ConvertedLine result;
  std::string read;
  if (!to_utf8(conversion, line, read)) {
    result.invalid = true;
    return result;
  }
  std::u32string characters;
  characters.reserve(read.size());
  bool sequences = false;  // an ESC or a C1 control that may start one
  for (std::size_t at = 0; at < read.size();) {
    char32_t c = 0;
    const std::size_t length = decode(read, at, c);
    if (length == 0) {
      result.invalid = true;
      return result;
    }
    sequences = sequences || c == esc || (c >= 0x90 && c <= 0x9F);
    characters.push_back(c);
    at += length;
  }
  if (sequences) characters = without_sequences(characters);
  result.utf8.reserve(read.size());
  result.bytes.reserve(read.size());
  for (char32_t c : printed(characters, conversion.page)) {
    const std::size_t start = result.utf8.size();
    append_utf8(result.utf8, c);
    if (c < 0x80) {
      result.bytes += static_cast<char>(c);
    } else if (const Fold* fold = fold_of(c)) {
      result.bytes += fold->plain;
    } else if (const int byte = page_byte(conversion.page, c); byte >= 0) {
      result.bytes += static_cast<char>(byte);
    } else if (const std::string other = conversion.translit
                                             ? system_transliteration(conversion, result.utf8.substr(start))
                                             : "";
               !other.empty()) {
      result.bytes += other;
      result.transliterated = true;
    } else if (result.missing == 0) {
      result.missing = c;
    }
  }
  return result;
}

std::string clean_code_page_text(std::string_view line) {
  std::string clean;
  for (char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\t') {
      clean += ' ';
    } else if (b >= 0x20 && b != 0x7F) {
      clean += c;
    }
  }
  return clean;
}

const CodePage* code_page_with_all(const std::vector<std::string>& utf8_lines, int other_than) {
  for (const CodePage& page : board_code_pages()) {
    if (page.number == other_than || !page.hinted) continue;
    bool all = true;
    for (const std::string& line : utf8_lines) {
      for (std::size_t at = 0; all && at < line.size();) {
        char32_t c = 0;
        const std::size_t length = decode(line, at, c);
        if (length == 0) return nullptr;
        all = page_has(page, c);
        at += length;
      }
    }
    if (all) return &page;
  }
  return nullptr;
}

std::string character_name(char32_t character) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
  std::string out = name;
  // Format characters (bidirectional marks among them) and the separators
  // could rearrange or break a terminal's line: those go by number alone.
  const bool quiet = is_control(character) || (character >= 0x2000 && character <= 0x206F) ||
                     character == 0xFEFF || (character >= 0xFFF0 && character <= 0xFFFF) ||
                     (character >= 0xE0000 && character <= 0xE007F);
  if (!quiet) {
    out += " '";
    append_utf8(out, character);
    out += "'";
  }
  return out;
}

}  // namespace quoxel
