// SPDX-License-Identifier: MIT
#include "import/text_encoding.h"

#include <iconv.h>
#include <locale.h>

#include <cerrno>

#include "base/failure.h"

namespace quoxel {
namespace {

// iconv_open reports failure by -1 cast to iconv_t, not by null, so its results are compared with
// this.
const iconv_t no_iconv = reinterpret_cast<iconv_t>(-1);

// The conversion keeps its handles as void pointers, with null for none; iconv has -1 for that.
iconv_t handle_of(void* stored) { return stored ? static_cast<iconv_t>(stored) : no_iconv; }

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
  // Only -1 is a failure: iconv's return value counts the characters it replaced by likenesses, so
  // a good transliteration may give more than 0. Output beyond the 32 bytes ends here too and
  // counts as none.
  if (::iconv(handle, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) return {};
  const std::string result(out_bytes, static_cast<std::size_t>(out - out_bytes));
  if (result.empty() || result.find('?') != std::string::npos) return {};
  for (char c : result) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return {};
  }
  return result;
}

}  // namespace

void open_encodings(TextConversion& conversion) {
  if (!conversion.from.empty()) {
    const iconv_t handle = ::iconv_open("UTF-8", conversion.from.c_str());
    if (handle == no_iconv) fail("read text in " + message_quote(conversion.from), "", "iconv knows no such encoding");
    conversion.decoder = handle;
  }
  if (conversion.translit) {
    const iconv_t handle = ::iconv_open((conversion.page.iconv_name + "//TRANSLIT").c_str(), "UTF-8");
    if (handle == no_iconv) {
      fail_errno("transliterate into code page " + std::to_string(conversion.page.number), "", errno);
    }
    conversion.transliterator = handle;
  }
}

void close_encodings(TextConversion& conversion) {
  if (conversion.decoder) ::iconv_close(handle_of(conversion.decoder));
  if (conversion.transliterator) ::iconv_close(handle_of(conversion.transliterator));
  // With both fields null again, a second call closes nothing twice.
  conversion.decoder = nullptr;
  conversion.transliterator = nullptr;
}

bool decode_to_utf8(TextConversion& conversion, std::string_view line, std::string& utf8) {
  const iconv_t handle = handle_of(conversion.decoder);
  ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
  utf8.clear();
  char* in = const_cast<char*>(line.data());
  std::size_t in_left = line.size();
  // E2BIG means only that buffer is full: iconv has moved in and in_left on, and the next round
  // continues there. 3000 bytes of 0xE9 in ISO-8859-1 become 6000 bytes of UTF-8 in six rounds,
  // five of 1024 and one of 880. Other errors refuse the line, a sequence cut off at its end among
  // them.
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
  // Null input makes iconv write out what it still holds back, such as a letter kept to see
  // whether a combining mark follows; without this call the line could lose its end.
  if (::iconv(handle, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) return false;
  utf8.append(buffer, static_cast<std::size_t>(out - buffer));
  return true;
}

// glibc keeps part of its transliteration in the locales: the C locale
// knows Cyrillic, C.UTF-8 the Latin letters with marks. Both are asked.
std::string system_transliteration(TextConversion& conversion, std::string_view character) {
  std::string result = transliterated_here(conversion, character);
  if (!result.empty()) return result;
  // Made once and kept; null where the system has no C.UTF-8, and then the first, empty answer
  // stands.
  static const locale_t utf8_locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8_locale == static_cast<locale_t>(nullptr)) return result;
  // uselocale changes the calling thread alone, and the old locale is put back right after the
  // conversion.
  const locale_t before = ::uselocale(utf8_locale);
  result = transliterated_here(conversion, character);
  ::uselocale(before);
  return result;
}

int page_byte(const CodePage& page, char32_t character) { return code_page_byte(page, character); }

}  // namespace quoxel
