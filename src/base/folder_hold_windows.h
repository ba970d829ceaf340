// SPDX-License-Identifier: MIT
// The folders that hold_folder_open holds on Windows, by their handles:
// Windows reaches a name in a folder by the folder's whole path, which the
// replacement (file_replacement_windows.cc, where the holds are kept)
// records when it opens the folder. (GetFinalPathNameByHandleW cannot
// stand in: wine refuses it for a path over 260 characters.)
#pragma once

#include <string>

namespace quoxel {

// The hidden file in a folder whose first byte is the folder's lock
// (LockFileEx), as try_lock_held_folder takes it.
inline constexpr const wchar_t* folder_lock_name = L".quoxel-lock";

// The whole path of the folder held at handle (in its long form when it
// is long), without a final separator but for a drive's root; empty when
// no folder is held there.
std::wstring held_folder_path(int handle);

}  // namespace quoxel
