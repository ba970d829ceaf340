// SPDX-License-Identifier: MIT
// Holding the name of the temporary file on Windows: one at a time, under a
// lock that the console's control handler takes too.
#pragma once

#include <string>

namespace quoxel {

// Holds path until release_temporary; the rename happens in between.
void hold_temporary(const std::string& path);

// Holds nothing any more.
void release_temporary();

}  // namespace quoxel
