// SPDX-License-Identifier: MIT
// The signals that must not part a named temporary file from its held name.
#pragma once

#include <signal.h>

namespace quoxel {

// The signals whose handler removes the held file: those that ask a run to
// end. While a name is made or given up they are blocked.
inline constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP};

// interrupting_signals blocked for as long as it lives (a name made or
// given up; files put in place together), the old mask restored after.
struct InterruptsBlocked {
  sigset_t old_mask;
  InterruptsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : interrupting_signals) sigaddset(&set, signal_number);
    ::sigprocmask(SIG_BLOCK, &set, &old_mask);
  }
  ~InterruptsBlocked() { ::sigprocmask(SIG_SETMASK, &old_mask, nullptr); }
  InterruptsBlocked(const InterruptsBlocked&) = delete;
  InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;
};

// Whether this process holds name in the folder open at folder.
bool is_held_temporary(int folder, const char* name);

}  // namespace quoxel
