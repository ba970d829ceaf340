// SPDX-License-Identifier: MIT
#include "import/code_page_text.h"

#include <cstdio>

#include "import/text_encoding.h"
#include "base/cp437_glyphs.h"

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
}

ConvertedLine convert_line(TextConversion& conversion, std::string_view line) {
  ConvertedLine result;
  if (!to_utf8(conversion, line, result.utf8)) {
    result.invalid = true;
    return result;
  }
  const std::string_view text = result.utf8;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t length = decode(text, at, c);
    if (length == 0) {
      result.invalid = true;
      return result;
    }
    const std::string_view character = text.substr(at, length);
    at += length;
    if (c == '\t') {
      result.bytes += ' ';
    } else if (is_control(c)) {
      // Dropped: a screen shows control bytes as glyphs, never as text.
    } else if (c < 0x80) {
      result.bytes += static_cast<char>(c);
    } else if (const Fold* fold = fold_of(c)) {
      result.bytes += fold->plain;
    } else if (const int byte = page_byte(conversion.page, c); byte >= 0) {
      result.bytes += static_cast<char>(byte);
    } else if (const std::string other = conversion.translit ? system_transliteration(conversion, character) : "";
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
