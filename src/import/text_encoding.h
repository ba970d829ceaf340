// SPDX-License-Identifier: MIT
// The system's part of a conversion (code_page_text.h), one source per
// platform: the source's encoding read into UTF-8, transliteration, and
// whether a code page has a character. iconv on POSIX
// (text_encoding_posix.cc); on Windows (text_encoding_windows.cc)
// MultiByteToWideChar and WideCharToMultiByte with no best fit.
#pragma once

#include <string>
#include <string_view>

#include "import/code_page_text.h"

namespace quoxel {

// Opens what conversion.from and conversion.translit ask for. Throws
// Failure when the system knows no such encoding, or has no honest
// transliteration.
void open_encodings(TextConversion& conversion);

// Lets go of them.
void close_encodings(TextConversion& conversion);

// The line from the source's encoding (not UTF-8) into UTF-8; false when
// it is not valid there.
bool decode_to_utf8(TextConversion& conversion, std::string_view line, std::string& utf8);

// The transliteration of one character (UTF-8) into the page; empty when
// there is none, or it would give control bytes.
std::string system_transliteration(TextConversion& conversion, std::string_view character);

// The byte of the page that holds exactly that character, from 0x20 on and
// never 0x7F, or -1.
int page_byte(const CodePage& page, char32_t character);

}  // namespace quoxel
