// SPDX-License-Identifier: MIT
// The MONO screen: the picture's 20 rows as plain code page 437 text, each
// line ending CR LF, with no control sequence of any kind.
#pragma once

#include <string>

#include "base/file_replacement.h"
#include "screens/screen_content.h"

namespace quoxel {

// Creates (or empties) the file at mono_path, fills the quote fields of
// content, and writes the 20 lines; its folder is synced, or with later put
// on that list. Throws Failure on any file fault.
void write_mono_screen(const std::string& mono_path, ScreenContent& content, FolderSyncs* later = nullptr);

}  // namespace quoxel
