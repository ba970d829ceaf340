// SPDX-License-Identifier: MIT
// Scratch folders for the tests that run on Windows (under wine in CI).
#include <windows.h>

#include <atomic>
#include <filesystem>

#include "test_support.h"

namespace quoxel::testing {

// Makes scratch folders under the system's temporary directory, named from the process id and a
// counter the whole process shares, and tells whether a path exists.
ScratchDir::ScratchDir() {
  static std::atomic<unsigned> made{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    const std::filesystem::path candidate =
        base / ("quoxel-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++));
    std::error_code error;
    // False without an error means the name is already taken, so the loop goes on to the next
    // number.
    if (std::filesystem::create_directory(candidate, error)) {
      path = candidate.generic_string();
      return;
    }
    if (error) throw std::runtime_error("cannot make a scratch folder: " + error.message());
  }
}

bool file_exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool machine_locales_readable() { return true; }

}  // namespace quoxel::testing
