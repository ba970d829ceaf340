// SPDX-License-Identifier: MIT
#include "import/code_page_text.h"

#include <iconv.h>
#include <locale.h>

#include <cerrno>

#include "input/failure.h"
#include "run/cp437_glyphs.h"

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

const iconv_t no_iconv = reinterpret_cast<iconv_t>(-1);

iconv_t handle_of(void* stored) { return stored ? static_cast<iconv_t>(stored) : no_iconv; }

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
  const iconv_t handle = handle_of(conversion.decoder);
  ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
  utf8.clear();
  char* in = const_cast<char*>(line.data());
  std::size_t in_left = line.size();
  while (in_left > 0) {
    char buffer[1024];
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t done = ::iconv(handle, &in, &in_left, &out, &out_left);
    utf8.append(buffer, static_cast<std::size_t>(out - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
  }
  char buffer[64];
  char* out = buffer;
  std::size_t out_left = sizeof buffer;
  if (::iconv(handle, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) return false;
  utf8.append(buffer, static_cast<std::size_t>(out - buffer));
  return true;
}

// iconv's transliteration of one character into the page, in the locale in
// use; empty when it has none (it gives "?" then) or gives control bytes.
std::string transliterated_here(TextConversion& conversion, std::string_view character) {
  const iconv_t handle = handle_of(conversion.transliterator);
  char out_bytes[32];
  char* in = const_cast<char*>(character.data());
  std::size_t in_left = character.size();
  char* out = out_bytes;
  std::size_t out_left = sizeof out_bytes;
  ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
  if (::iconv(handle, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) return {};
  const std::string result(out_bytes, static_cast<std::size_t>(out - out_bytes));
  if (result.empty() || result.find('?') != std::string::npos) return {};
  for (char c : result) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return {};
  }
  return result;
}

// glibc keeps part of its transliteration in the locales: the C locale
// knows Cyrillic, C.UTF-8 the Latin letters with marks. Both are asked.
std::string transliterated(TextConversion& conversion, std::string_view character) {
  std::string result = transliterated_here(conversion, character);
  if (!result.empty()) return result;
  static const locale_t utf8_locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8_locale == static_cast<locale_t>(nullptr)) return result;
  const locale_t before = ::uselocale(utf8_locale);
  result = transliterated_here(conversion, character);
  ::uselocale(before);
  return result;
}

// Whether the page has a form of the character: ASCII, a control byte
// (dropped), a fold, or its own byte.
bool page_has(const CodePage& page, char32_t c) {
  return c < 0x80 || is_control(c) || fold_of(c) != nullptr || code_page_byte(page, c) >= 0;
}

}  // namespace

TextConversion::~TextConversion() {
  if (decoder) ::iconv_close(handle_of(decoder));
  if (transliterator) ::iconv_close(handle_of(transliterator));
}

void start_conversion(TextConversion& conversion, const CodePage& page, const std::string& from, bool translit) {
  conversion.page = page;
  conversion.from = from;
  conversion.translit = translit;
  if (!from.empty()) {
    const iconv_t handle = ::iconv_open("UTF-8", from.c_str());
    if (handle == no_iconv) fail("read text in " + message_quote(from), "", "iconv knows no such encoding");
    conversion.decoder = handle;
  }
  if (translit) {
    const iconv_t handle = ::iconv_open((page.iconv_name + "//TRANSLIT").c_str(), "UTF-8");
    if (handle == no_iconv) fail_errno("transliterate into code page " + std::to_string(page.number), "", errno);
    conversion.transliterator = handle;
  }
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
    } else if (const int byte = code_page_byte(conversion.page, c); byte >= 0) {
      result.bytes += static_cast<char>(byte);
    } else if (const std::string other = conversion.translit ? transliterated(conversion, character) : "";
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
    if (page.number == other_than) continue;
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
