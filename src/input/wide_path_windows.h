// SPDX-License-Identifier: MIT
// Names from the board's files as the wide calls of Windows take them: the
// files are code page 437, so their bytes are read as that code page.
#pragma once

#include <string>

namespace quoxel {

// path's code page 437 bytes as UTF-16.
std::wstring wide_path(const std::string& path);

// The full path of path (GetFullPathNameW: drive, current folder, "..",
// shares); path itself when that fails.
std::wstring full_wide_path(const std::string& path);

}  // namespace quoxel
