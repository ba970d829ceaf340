// SPDX-License-Identifier: MIT
// The code pages as Windows has them: MultiByteToWideChar one byte at a
// time, and never a "best fit" in either direction (a byte Windows leaves
// unassigned has no character, and code_page.cc maps characters back to
// bytes only where a byte holds exactly that character).
#include <windows.h>

#include "base/code_page_system.h"
#include "base/failure.h"

namespace quoxel {

const char* const system_lacks_code_page = "Windows has no code page of that number";

std::string system_code_page_name(int number) {
  if (number <= 0 || !IsValidCodePage(static_cast<UINT>(number))) return {};
  return "CP" + std::to_string(number);
}

std::array<char32_t, 256> system_code_page_characters(const std::string& name, int number) {
  if (system_code_page_name(number) != name) {
    fail("use code page " + std::to_string(number), "", system_lacks_code_page);
  }
  std::array<char32_t, 256> characters{};
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t out[2] = {};
    const int units = MultiByteToWideChar(static_cast<UINT>(number), MB_ERR_INVALID_CHARS, &in, 1, out, 2);
    if (units == 1 && !(out[0] >= 0xD800 && out[0] < 0xE000)) characters[byte] = out[0];
    if (units == 2 && out[0] >= 0xD800 && out[0] < 0xDC00 && out[1] >= 0xDC00 && out[1] < 0xE000) {
      characters[byte] = 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (out[1] - 0xDC00);
    }
  }
  return characters;
}

}  // namespace quoxel
