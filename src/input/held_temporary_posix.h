// SPDX-License-Identifier: MIT
// The signals that must not part a named temporary file from its held name.
#pragma once

#include <signal.h>

namespace quoxel {

// The signals whose handler removes the held file: those that ask a run to
// end. While a name is made or given up they are blocked.
inline constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace quoxel
