// SPDX-License-Identifier: MIT
// The named temporary files that an interrupting signal must remove: a
// replacement holds each name here from the moment the file exists under it
// until it is renamed or removed. A few at once: quoxel-import holds its two
// files' names together.
#pragma once

#include <string>

namespace quoxel {

inline constexpr int held_temporary_slots = 4;

// The lowest slot that holds no name, or -1 when every one does. A name
// that a run gives its temporary file may follow the slot, so that two held
// at once differ.
int free_temporary_slot();

// Holds name (a file name, no folder) in the folder open at folder, in the
// given slot, or in the lowest free one when slot is -1. A name that does
// not fit, or no free slot, is not held.
void hold_temporary(int folder, const std::string& name, int slot = -1);

// Holds that name in that folder no more.
void release_temporary(int folder, const std::string& name);

// Removes every held file. Async-signal-safe: for signal handlers. On
// Windows it is called from the console's control thread instead: there a
// hold is also a lock, taken by hold_temporary and given back by
// release_temporary around the rename, which this waits for.
void remove_held_temporary();

}  // namespace quoxel
