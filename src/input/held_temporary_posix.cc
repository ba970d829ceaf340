// SPDX-License-Identifier: MIT
#include "input/held_temporary.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace quoxel {
namespace {

// Written only with the interrupting signals blocked (see the replacement),
// read by their handler.
char held_path[PATH_MAX];
volatile sig_atomic_t holding = 0;

}  // namespace

void hold_temporary(const std::string& path) {
  holding = 0;
  if (path.size() >= sizeof held_path) return;
  std::memcpy(held_path, path.c_str(), path.size() + 1);
  holding = 1;
}

void release_temporary() { holding = 0; }

void remove_held_temporary() {
  if (holding) ::unlink(held_path);
  holding = 0;
}

}  // namespace quoxel
