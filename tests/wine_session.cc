// SPDX-License-Identifier: MIT
#include "wine_session.h"

#include <cstdlib>
#include <stdexcept>

namespace quoxel::testing {

// Builds the environment from an empty list, so any variable not named here is in it only if a
// caller such as wine_env appends it.
std::vector<std::string> wine_session_env() {
  const char* prefix = std::getenv("WINEPREFIX");
  // An empty WINEPREFIX counts as unset.
  if (!prefix || !*prefix) throw std::runtime_error("no WINEPREFIX: scripts/test-windows starts the wine session");
  std::vector<std::string> env = {std::string("WINEPREFIX=") + prefix, "WINEDEBUG=-all"};
  for (const char* name : {"PATH", "HOME"}) {
    // An unset name is left out, while one set to nothing still goes in, as "HOME=".
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

}  // namespace quoxel::testing
