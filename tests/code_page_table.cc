// SPDX-License-Identifier: MIT
// Prints every board code page the system has and what each of its bytes
// shows, one page a line ("850 263A 263B ..."), so that a build for Linux
// (iconv) and one for Windows (run under wine) can be compared.
#include <cstdio>

#include "base/code_page.h"

int main() {
  for (const quoxel::CodePage& page : quoxel::board_code_pages()) {
    std::printf("%d", page.number);
    for (char32_t glyph : quoxel::code_page_glyphs(page)) std::printf(" %X", static_cast<unsigned>(glyph));
    std::printf("\n");
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
