// SPDX-License-Identifier: MIT
// Names as the wide calls of Windows take them: those from the board's
// files are code page 437, so their bytes are read as that code page; those
// from a companion's command line are UTF-8. A name whose full form is too
// long for the classic limit (MAX_PATH, 260 characters) is given in its
// long form, "\\?\C:\..." or "\\?\UNC\server\share\...", which every wide
// file call takes whatever the system's LongPathsEnabled setting; shorter
// names stay as they were written, relative ones included.
#pragma once

#include <string>

namespace quoxel {

// A name from a companion's command line, which reaches it in UTF-8 (see
// command_line_windows.h), as UTF-16, in its long form when it is long;
// empty when it is empty or not UTF-8.
std::wstring wide_utf8_name(const std::string& name);

// path's code page 437 bytes as UTF-16, in its long form when it is long.
std::wstring wide_path(const std::string& path);

// The full path of path (GetFullPathNameW: drive, current folder, "..",
// shares), in its long form when it is long; path itself when that fails.
std::wstring full_wide_path(const std::string& path);

// path as a file call takes it: its long form when its full form has
// MAX_PATH - 12 characters or more (the bound CreateDirectoryW sets, so
// that a name in a folder of that length fits too), otherwise path itself.
// A name already in a long or device form ("\\?\", "\\.\") stays as it is.
std::wstring long_path_form(const std::wstring& path);

// The long form of a full path: "\\?\" before a drive's path,
// "\\?\UNC\" in place of a share's leading "\\"; other forms as they are.
std::wstring long_form_of_full_path(const std::wstring& full);

}  // namespace quoxel
