// SPDX-License-Identifier: MIT
// The MONO screen: the picture's 20 rows as plain code page 437 text, each
// line ending CR LF, with no control sequence of any kind.
#pragma once

#include <string>

#include "base/file_replacement.h"
#include "screens/screen_content.h"

namespace quoxel {

// The screen's bytes: fills the quote fields of content and gives the 20
// lines, each with its CR LF.
std::string mono_screen_bytes(ScreenContent& content);

// Creates (or empties) the file at mono_path, fills the quote fields of
// content, and writes mono_screen_bytes; its folder is synced, or with later put
// on that list. Throws Failure on any file fault.
void write_mono_screen(const std::string& mono_path, ScreenContent& content, FolderSyncs* later = nullptr);

}  // namespace quoxel
