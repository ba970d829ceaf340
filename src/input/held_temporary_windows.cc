// SPDX-License-Identifier: MIT
// On Windows the temporary file of a replacement is delete-pending while it
// is written, so that a process killed outright leaves nothing; it is held
// here only from the moment that disposition is cleared until the rename
// (or the disposition set again). The console's control handler runs on a
// thread of its own: the lock keeps it from removing the file in the middle
// of a rename, and once it has removed the file no rename starts.
#include "input/held_temporary.h"
#include "input/held_temporary_windows.h"

#include <windows.h>

#include "input/wide_path_windows.h"

namespace quoxel {
namespace {

struct Held {
  CRITICAL_SECTION lock;
  std::wstring path;
  bool holding = false;
};

Held& held() {
  static Held state = [] {
    Held fresh;
    InitializeCriticalSection(&fresh.lock);
    return fresh;
  }();
  return state;
}

}  // namespace

// Enters the lock until release_temporary: the rename happens in between.
void hold_temporary(const std::string& path) {
  Held& state = held();
  EnterCriticalSection(&state.lock);
  state.path = full_wide_path(path);
  state.holding = true;
}

void release_temporary() {
  Held& state = held();
  state.holding = false;
  LeaveCriticalSection(&state.lock);
}

// The process ends after this: the lock is kept, and a replacement that
// would begin a rename waits until it has ended.
void remove_held_temporary() {
  Held& state = held();
  EnterCriticalSection(&state.lock);
  if (state.holding) DeleteFileW(state.path.c_str());
  state.holding = false;
}

}  // namespace quoxel
