// SPDX-License-Identifier: MIT
// The one named temporary file that an interrupting signal must remove: a
// replacement holds its name here from the moment the file exists under it
// until it is renamed or removed.
#pragma once

#include <string>

namespace quoxel {

// Holds path (at most PATH_MAX bytes; a longer one is not held).
void hold_temporary(const std::string& path);

// Holds nothing any more.
void release_temporary();

// Removes the held file, if any. Async-signal-safe: for signal handlers.
// On Windows it is called from the console's control thread instead: there
// a hold is a lock, taken by hold_temporary and given back by
// release_temporary around the rename, which this waits for.
void remove_held_temporary();

}  // namespace quoxel
