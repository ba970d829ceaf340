// SPDX-License-Identifier: MIT
// quoxel.cfg: five lines read by position, nothing named, nothing defaulted.
//   1 board name   2 spare (read, unused)   3 MONO screen path
//   4 ANSI screen path   5 quote count (number rule of read_integer)
#pragma once

#include <cstdint>
#include <string>

#include "input/text_file.h"

namespace quoxel {

inline constexpr const char* config_file_name = "quoxel.cfg";

struct Config {
  std::string board_name;  // exactly as read: not trimmed, any length
  std::string mono_path;   // exactly as read, passed unchanged to open_for_writing
  std::string ansi_path;   // likewise
  std::int16_t quote_count = 0;
};

// Reads the whole configuration and closes the file before returning.
// Throws Failure when the file cannot be opened, has fewer than five readable
// lines, or its count is out of range; never returns a partial Config.
Config read_config(const std::string& path = config_file_name);
// The same from file, just opened for reading.
Config read_config(TextFile file);

}  // namespace quoxel
