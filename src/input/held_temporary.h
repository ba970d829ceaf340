// SPDX-License-Identifier: MIT
// The named temporary files that an interrupting signal (or, on Windows, a
// console control event) must remove: a replacement holds each name from
// the moment the file exists under it until it is renamed or removed. How a
// name is held is the platform's (held_temporary_posix.h,
// held_temporary_windows.h); the handler only removes.
#pragma once

namespace quoxel {

// Removes every held file. On POSIX async-signal-safe: for signal handlers.
void remove_held_temporary();

}  // namespace quoxel
