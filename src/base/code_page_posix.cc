// SPDX-License-Identifier: MIT
// The code pages as iconv has them.
#include <iconv.h>

#include <cerrno>

#include "base/code_page_system.h"
#include "base/failure.h"

namespace quoxel {
namespace {

// Builds a code page's table by asking iconv about one byte at a time. A name is found by a trial
// open, and the table function opens that name again; each function closes the handle it opened.
// The target names its byte order, so no byte order mark joins the output and a character is four
// bytes.
iconv_t open_to_utf32(const std::string& name) { return ::iconv_open("UTF-32BE", name.c_str()); }

// The character of one byte in the page, or 0 when it has none.
char32_t character_of(iconv_t to_utf32, unsigned char byte) {
  char in_bytes[1] = {static_cast<char>(byte)};
  unsigned char out_bytes[8] = {};
  char* in = in_bytes;
  std::size_t in_left = 1;
  char* out = reinterpret_cast<char*>(out_bytes);
  std::size_t out_left = sizeof out_bytes;
  ::iconv(to_utf32, nullptr, nullptr, nullptr, nullptr);
  // Only one whole character counts: 8 bytes of room less 4 written leaves 4. A refused byte, or
  // one giving more or less output, has none.
  if (::iconv(to_utf32, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || out_left != 4) return 0;
  // Most significant byte first: 00 00 25 54 becomes U+2554.
  return static_cast<char32_t>(out_bytes[0]) << 24 | static_cast<char32_t>(out_bytes[1]) << 16 |
         static_cast<char32_t>(out_bytes[2]) << 8 | out_bytes[3];
}

}  // namespace

const char* const system_lacks_code_page = "iconv has no code page of that number";

std::string system_code_page_name(int number) {
  // The order decides the name: 850 gives "IBM850" if iconv opens that, and "CP850" only if it
  // does not.
  for (const char* prefix : {"IBM", "CP"}) {
    const std::string name = prefix + std::to_string(number);
    const iconv_t handle = open_to_utf32(name);
    if (handle == reinterpret_cast<iconv_t>(-1)) continue;
    ::iconv_close(handle);
    return name;
  }
  return {};
}

std::array<char32_t, 256> system_code_page_characters(const std::string& name, int number) {
  const iconv_t handle = open_to_utf32(name);
  if (handle == reinterpret_cast<iconv_t>(-1)) fail_errno("use code page " + std::to_string(number), "", errno);
  std::array<char32_t, 256> characters{};
  for (int byte = 0; byte < 256; ++byte) characters[byte] = character_of(handle, static_cast<unsigned char>(byte));
  ::iconv_close(handle);
  return characters;
}

}  // namespace quoxel
