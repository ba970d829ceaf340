// SPDX-License-Identifier: MIT
// The one way a run ends after a failure: the error line on the console, a
// wait of five seconds that a key cuts short, and exit status 1.
#pragma once

#include "base/failure.h"
#include "run/console.h"
#include "run/terminal.h"

namespace quoxel {

inline constexpr int trap_wait_seconds = 5;
inline constexpr int trap_exit_status = 1;

// Paints the error line over what the console shows, waits, finishes the
// terminal, then writes the run's notices and "quoxel: cannot ...: reason"
// to standard error. Returns the exit status; a signal that ended the wait
// ends the process instead.
int error_trap(Console& console, Terminal& terminal, const Failure& failure);

}  // namespace quoxel
