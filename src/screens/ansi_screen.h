// SPDX-License-Identifier: MIT
// The ANSI screen: a line that clears the display, then the picture's rows
// one line lower than on the MONO screen, with ECMA-48 cursor and colour
// sequences as DOS ANSI drivers read them. 21 lines, each ending CR LF.
#pragma once

#include <string>

#include "base/file_replacement.h"
#include "screens/screen_content.h"

namespace quoxel {

// The screen's 21 lines, each with its CR LF, from content, whose quote
// fields the MONO screen's bytes have filled.
std::string ansi_screen_bytes(const ScreenContent& content);

// Creates (or empties) the file at ansi_path and writes ansi_screen_bytes of
// content; its folder is synced, or with later put on that list. Throws
// Failure on any file fault.
void write_ansi_screen(const std::string& ansi_path, const ScreenContent& content, FolderSyncs* later = nullptr);

}  // namespace quoxel
