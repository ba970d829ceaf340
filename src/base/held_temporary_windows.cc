// SPDX-License-Identifier: MIT
// On Windows the temporary file of a replacement is delete-pending while it
// is written, so that a process killed outright leaves nothing; it is held
// here only from the moment that disposition is cleared until the rename
// (or the disposition set again). The console's control handler runs on a
// thread of its own: the lock keeps it from removing a file in the middle
// of a rename, and once it has removed the files no rename starts. Names
// are whole paths, as the replacement keeps them; there is no folder handle.
#include "base/held_temporary.h"

#include <windows.h>

#include "base/wide_path_windows.h"

namespace quoxel {
namespace {

struct Held {
  CRITICAL_SECTION lock;
  std::string names[held_temporary_slots];
  std::wstring paths[held_temporary_slots];
  bool holding[held_temporary_slots] = {};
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

int free_temporary_slot() {
  Held& state = held();
  for (int slot = 0; slot < held_temporary_slots; ++slot) {
    if (!state.holding[slot]) return slot;
  }
  return -1;
}

// Enters the lock until the release of that name: the rename happens in
// between.
void hold_temporary(int, const std::string& name, int slot) {
  Held& state = held();
  if (slot < 0) slot = free_temporary_slot();
  if (slot < 0 || slot >= held_temporary_slots || state.holding[slot]) return;
  std::wstring path = full_wide_path(name);
  EnterCriticalSection(&state.lock);
  state.names[slot] = name;
  state.paths[slot] = std::move(path);
  state.holding[slot] = true;
}

void release_temporary(int, const std::string& name) {
  Held& state = held();
  for (int slot = 0; slot < held_temporary_slots; ++slot) {
    if (state.holding[slot] && state.names[slot] == name) {
      state.holding[slot] = false;
      LeaveCriticalSection(&state.lock);
    }
  }
}

// The process ends after this: the lock is kept, and a replacement that
// would begin a rename waits until it has ended.
void remove_held_temporary() {
  Held& state = held();
  EnterCriticalSection(&state.lock);
  for (int slot = 0; slot < held_temporary_slots; ++slot) {
    if (state.holding[slot]) DeleteFileW(state.paths[slot].c_str());
    state.holding[slot] = false;
  }
}

}  // namespace quoxel
