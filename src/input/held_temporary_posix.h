// SPDX-License-Identifier: MIT
// Holding the names of temporary files on POSIX, in the folder a
// replacement has open, and the signals that must not part a file from its
// held name. A few at once: quoxel-import holds its two files' names
// together.
#pragma once

#include <signal.h>

#include <string>

namespace quoxel {

// The signals whose handler removes the held files: those that ask a run to
// end. While a name is made or given up they are blocked.
inline constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP};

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

}  // namespace quoxel
