// SPDX-License-Identifier: MIT
// Conversion on Windows: the source's encoding by MultiByteToWideChar from
// a table of the names iconv gives them, and a character into the board's
// code page only where one of its bytes holds exactly that character
// (code_page_byte, over the page as MultiByteToWideChar reads each byte).
// WideCharToMultiByte is no such test: its best fit romanizes differently
// from glibc's transliteration and drops or misplaces some characters (an
// ellipsis as ".", a smiling face as a control byte), and even without it
// wine gives a byte the page leaves unassigned for a private-use character
// (857's 0xD5 for U+F8BB). A letter the page lacks stays missing, and
// --translit is refused.
#include "import/text_encoding.h"

#include <windows.h>

#include <cctype>

#include "base/code_page.h"
#include "base/failure.h"

namespace quoxel {
namespace {

struct EncodingName {
  const char* name;
  UINT code_page;
};

// The encodings a sysop names with --from, by the names iconv knows them
// by, as Windows numbers them.
constexpr EncodingName encoding_names[] = {
    {"UTF-8", CP_UTF8},       {"CP437", 437},           {"CP850", 850},           {"CP866", 866},
    {"ISO-8859-1", 28591},    {"ISO-8859-2", 28592},    {"ISO-8859-3", 28593},    {"ISO-8859-4", 28594},
    {"ISO-8859-5", 28595},    {"ISO-8859-6", 28596},    {"ISO-8859-7", 28597},    {"ISO-8859-8", 28598},
    {"ISO-8859-9", 28599},    {"ISO-8859-13", 28603},   {"ISO-8859-15", 28605},   {"KOI8-R", 20866},
    {"windows-1250", 1250},   {"windows-1251", 1251},   {"windows-1252", 1252},   {"windows-1253", 1253},
    {"windows-1254", 1254},   {"windows-1255", 1255},   {"windows-1256", 1256},   {"windows-1257", 1257},
    {"windows-1258", 1258},
};

bool same_name(const std::string& given, const char* known) {
  std::size_t at = 0;
  for (; known[at] != '\0'; ++at) {
    if (at >= given.size() || std::toupper(static_cast<unsigned char>(given[at])) !=
                                  std::toupper(static_cast<unsigned char>(known[at]))) {
      return false;
    }
  }
  return at == given.size();
}

// The code page number, kept in the decoder's place.
UINT code_page_of(const TextConversion& conversion) {
  return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(conversion.decoder));
}

}  // namespace

void open_encodings(TextConversion& conversion) {
  if (!conversion.from.empty()) {
    UINT code_page = 0;
    for (const EncodingName& known : encoding_names) {
      if (same_name(conversion.from, known.name)) code_page = known.code_page;
    }
    if (code_page == 0 || !IsValidCodePage(code_page)) {
      fail("read text in " + message_quote(conversion.from), "",
           "not an encoding known here (CP437, CP850, CP866, ISO-8859-1 to -15, KOI8-R, windows-1250 to -1258, UTF-8)");
    }
    conversion.decoder = reinterpret_cast<void*>(static_cast<std::uintptr_t>(code_page));
  }
  if (conversion.translit) {
    fail("transliterate into code page " + std::to_string(conversion.page.number), "",
         "Windows has no transliteration, only a best fit that differs from it (--translit is for Linux)");
  }
}

void close_encodings(TextConversion& conversion) { conversion.decoder = nullptr; }

bool decode_to_utf8(TextConversion& conversion, std::string_view line, std::string& utf8) {
  utf8.clear();
  if (line.empty()) return true;
  const UINT code_page = code_page_of(conversion);
  const int length = static_cast<int>(line.size());
  const int units = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, line.data(), length, nullptr, 0);
  if (units <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, line.data(), length, wide.data(), units);
  // Windows gives the bytes that windows-1250 to -1258 leave unassigned
  // (0x81 of windows-1252) the C1 control of that number, where iconv
  // refuses them: the line is refused here too, as on Linux.
  if (code_page >= 1250 && code_page <= 1258) {
    for (wchar_t unit : wide) {
      if (unit >= 0x80 && unit <= 0x9F) return false;
    }
  }
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  utf8.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, utf8.data(), size, nullptr, nullptr);
  return true;
}

std::string system_transliteration(TextConversion&, std::string_view) { return {}; }

int page_byte(const CodePage& page, char32_t character) { return code_page_byte(page, character); }

}  // namespace quoxel
