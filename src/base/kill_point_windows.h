// SPDX-License-Identifier: MIT
// A test's way to end a Windows program outright at a chosen step, as
// Task Manager's End task (TerminateProcess) would, with no cleanup of any
// kind: the kill tests under wine set QUOXEL_TEST_KILL_AT=N, and the N-th
// kill_point the program passes ends it with exit code 99. Each call that
// changes a board's file or a screen has one before it, so that a run
// killed at every N in turn is killed between every two such calls. Without
// that variable (as every run but a test's has it), nothing happens.
#pragma once

namespace quoxel {

// The exit code of a run ended at a kill point.
inline constexpr unsigned kill_point_exit_code = 99;

// Counts this step; ends the process when it is the one the test chose.
void kill_point();

}  // namespace quoxel
