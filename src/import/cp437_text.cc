// SPDX-License-Identifier: MIT
#include "import/cp437_text.h"

#include <iconv.h>

#include <cerrno>

#include "input/failure.h"

namespace quoxel {
namespace {

// Characters iconv would render otherwise, in the plain form a board wants.
struct Replacement {
  char32_t code_point;
  // An empty text drops the character without reporting it as unmappable.
  const char* text;
};

// utf8_to_cp437 looks here before it asks iconv, so these forms win. The no-break space needs its
// row because code page 437 has one of its own, 0xFF, which clean_cp437 would let through.
constexpr Replacement own_forms[] = {
    {0x2013, "-"},  // – en dash (iconv: "-")
    {0x2014, "-"},  // — em dash (iconv: "--")
    {0x2015, "-"},  // ― horizontal bar, as in "― Name"
    {0xFEFF, ""},   // zero width no-break space (a BOM inside the text)
    {0x00A0, " "},  // no-break space
};

// Owns the iconv handle. Copying is deleted since two owners would close the same handle twice.
struct Converter {
  iconv_t handle = reinterpret_cast<iconv_t>(-1);
  Converter() {
    handle = ::iconv_open("IBM437//TRANSLIT", "UTF-8");
    // When this throws, the destructor does not run, so the failed handle is never passed to
    // iconv_close.
    if (handle == reinterpret_cast<iconv_t>(-1)) fail_errno("convert to code page 437 (iconv IBM437)", "", errno);
  }
  ~Converter() { ::iconv_close(handle); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
};

// The length of the UTF-8 sequence at text[at] and its code point, or 0.
std::size_t decode(std::string_view text, std::size_t at, char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // 0xC0 and 0xC1 could only begin overlong two-byte forms and are refused here, which is why the
  // overlong check below needs just lengths 3 and 4.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4                                               ? 4
                                                                                                    : 0;
  // A sequence cut off by the end of the line is refused before its missing bytes are read.
  if (length == 0 || at + length > text.size()) return 0;
  // Keeps the lead byte's payload bits; each continuation byte then adds six. For C3 A9: 0x03,
  // then 0x03 << 6 | 0x29 = 0xE9, é.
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

// One character through iconv; empty when it has no form.
std::string through_iconv(Converter& converter, std::string_view character) {
  char out[32];
  // iconv's signature wants a non-const pointer; the input bytes themselves are not changed.
  char* in = const_cast<char*>(character.data());
  std::size_t in_left = character.size();
  char* put = out;
  std::size_t out_left = sizeof out;
  ::iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
  if (::iconv(converter.handle, &in, &in_left, &put, &out_left) == static_cast<std::size_t>(-1)) return {};
  // iconv moves put past what it wrote, so the difference is the length, which transliteration can
  // make more than one: an ellipsis gives three bytes.
  const std::string converted(out, static_cast<std::size_t>(put - out));
  // Transliteration that found nothing gives "?".
  if (converted == "?" && character != "?") return {};
  return converted;
}

}  // namespace

Cp437Text utf8_to_cp437(std::string_view line) {
  // Opened on the first call and reused by later ones. If opening throws, the next call tries
  // again.
  static Converter converter;
  Cp437Text result;
  std::string raw;
  for (std::size_t at = 0; at < line.size();) {
    char32_t code_point = 0;
    const std::size_t length = decode(line, at, code_point);
    // One malformed sequence rejects the whole line: bytes stays empty, whatever was converted
    // before it.
    if (length == 0) {
      result.invalid = true;
      return result;
    }
    const std::string_view character = line.substr(at, length);
    at += length;
    // ASCII is the same in both encodings and skips iconv. Control bytes pass too, until
    // clean_cp437 removes them at the end.
    if (code_point < 0x80) {
      raw += character;
      continue;
    }
    // A flag rather than a test for empty text, because U+FEFF is replaced by nothing and must not
    // be taken for unmappable.
    bool own = false;
    for (const Replacement& r : own_forms) {
      if (r.code_point == code_point) {
        raw += r.text;
        own = true;
      }
    }
    if (own) continue;
    const std::string converted = through_iconv(converter, character);
    if (converted.empty()) {
      // Keeps the first such character and reads on, so a malformed sequence later in the line is
      // still found.
      if (result.unmappable == 0) result.unmappable = code_point;
      continue;
    }
    raw += converted;
  }
  result.bytes = clean_cp437(raw);
  return result;
}

std::string clean_cp437(std::string_view line) {
  std::string clean;
  for (char c : line) {
    // char may be signed; without the cast, bytes from 0x80 up would compare as negative and be
    // dropped as control bytes.
    const auto b = static_cast<unsigned char>(c);
    if (b == '\t') {
      clean += ' ';
    } else if (b >= 0x20 && b != 0x7F) {
      clean += c;
    }
  }
  return clean;
}

}  // namespace quoxel
