// SPDX-License-Identifier: MIT
// The environment of a program run under the wine session that
// scripts/test-windows starts, for the end-to-end tests of the .exe files.
#pragma once

#include <string>
#include <vector>

namespace quoxel::testing {

// WINEPREFIX (which must be set), wine's messages off, and PATH and HOME as
// the suite has them. Throws std::runtime_error without WINEPREFIX.
std::vector<std::string> wine_session_env();

}  // namespace quoxel::testing
