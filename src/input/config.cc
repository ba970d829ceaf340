// SPDX-License-Identifier: MIT
#include "input/config.h"

#include "input/text_file.h"

namespace quoxel {

Config read_config(const std::string& path) { return read_config(open_for_reading(path)); }

Config read_config(TextFile file) {
  Config config;
  config.board_name = read_line(file);
  read_line(file);  // spare line: must be there, its content is free
  config.mono_path = read_line(file);
  config.ansi_path = read_line(file);
  config.quote_count = read_integer(file);
  close_file(file);
  return config;
}

}  // namespace quoxel
