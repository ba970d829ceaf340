// SPDX-License-Identifier: MIT
// What the system knows of a code page, for code_page.cc: iconv's tables on
// POSIX (code_page_posix.cc), the system's own on Windows
// (code_page_windows.cc, MultiByteToWideChar).
#pragma once

#include <array>
#include <string>

namespace quoxel {

// The name the system knows code page number by ("IBM850", "CP737" for
// iconv; "CP850" on Windows), or "" when it has none of that number.
std::string system_code_page_name(int number);

// The reason a board code page is refused when the system has none of its
// number.
extern const char* const system_lacks_code_page;

// The character of each byte in the page the system knows as name (of that
// number), 0 where a byte has none. Throws Failure when the system cannot
// convert from it.
std::array<char32_t, 256> system_code_page_characters(const std::string& name, int number);

}  // namespace quoxel
