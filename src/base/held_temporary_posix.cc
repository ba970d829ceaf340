// SPDX-License-Identifier: MIT
#include "base/held_temporary.h"
#include "base/held_temporary_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace quoxel {
namespace {

// Written only with the interrupting signals blocked (see the replacement),
// read by their handler.
struct HeldName {
  // Borrowed, not closed here: it must stay open while the name is held, since the removal goes
  // through it.
  int folder = -1;
  char name[NAME_MAX + 1] = {};
  // Set last and cleared first, so the handler acts only on an entry whose folder and name are
  // complete.
  volatile sig_atomic_t holding = 0;
};

// Static storage of fixed size: the handler can walk it without allocating or locking.
HeldName held[held_temporary_slots];

}  // namespace

int free_temporary_slot() {
  for (int slot = 0; slot < held_temporary_slots; ++slot) {
    if (!held[slot].holding) return slot;
  }
  return -1;
}

void hold_temporary(int folder, const std::string& name, int slot) {
  if (slot < 0) slot = free_temporary_slot();
  // An oversized name is refused rather than cut, since a cut name could be another file's.
  if (slot < 0 || slot >= held_temporary_slots || held[slot].holding || name.size() > NAME_MAX) return;
  held[slot].folder = folder;
  // The extra byte copies the terminating null.
  std::memcpy(held[slot].name, name.c_str(), name.size() + 1);
  held[slot].holding = 1;
}

void release_temporary(int folder, const std::string& name) {
  for (HeldName& entry : held) {
    if (entry.holding && entry.folder == folder && name == entry.name) entry.holding = 0;
  }
}

bool is_held_temporary(int folder, const char* name) {
  for (const HeldName& entry : held) {
    if (entry.holding && entry.folder == folder && std::strcmp(name, entry.name) == 0) return true;
  }
  return false;
}

void remove_held_temporary() {
  for (HeldName& entry : held) {
    if (entry.holding) ::unlinkat(entry.folder, entry.name, 0);
    // Cleared even when unlinkat fails, so a second call does not try again.
    entry.holding = 0;
  }
}

}  // namespace quoxel
