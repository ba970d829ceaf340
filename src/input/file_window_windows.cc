// SPDX-License-Identifier: MIT
// On Windows every quote file is read with ReadFile into the buffer: no
// window is ever mapped, so nothing in a window can be lost either.
#include "input/file_window.h"

namespace quoxel {

FileWindows plan_windows(int, std::size_t) { return FileWindows{}; }

bool next_window(FileWindows&, int, const std::string&, const unsigned char*&, std::size_t&) { return false; }

void read_window(FileWindows&, const std::string&, void (*work)(void*), void* context) { work(context); }

void end_windows(FileWindows& windows) { windows = FileWindows{}; }

}  // namespace quoxel
