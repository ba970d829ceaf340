// SPDX-License-Identifier: MIT
// Names as the wide calls of Windows take them: those from the board's
// files are code page 437, so their bytes are read as that code page; those
// from a companion's command line are UTF-8.
#pragma once

#include <string>

namespace quoxel {

// A name from a companion's command line, which reaches it in UTF-8 (see
// command_line_windows.h), as UTF-16; empty when it is empty or not UTF-8.
std::wstring wide_utf8_name(const std::string& name);

// path's code page 437 bytes as UTF-16.
std::wstring wide_path(const std::string& path);

// The full path of path (GetFullPathNameW: drive, current folder, "..",
// shares); path itself when that fails.
std::wstring full_wide_path(const std::string& path);

}  // namespace quoxel
