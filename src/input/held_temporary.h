// SPDX-License-Identifier: MIT
// The one named temporary file that an interrupting signal must remove: a
// replacement holds its name here from the moment the file exists under it
// until it is renamed or removed.
#pragma once

#include <signal.h>

#include <string>

namespace quoxel {

// The signals whose handler removes the held file: those that ask a run to
// end. While a name is made or given up they are blocked.
inline constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds path (at most PATH_MAX bytes; a longer one is not held).
void hold_temporary(const std::string& path);

// Holds nothing any more.
void release_temporary();

// Removes the held file, if any. Async-signal-safe: for signal handlers.
void remove_held_temporary();

}  // namespace quoxel
