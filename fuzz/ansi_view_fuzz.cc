// SPDX-License-Identifier: MIT
// Any bytes through the screen-file interpreter, fed in two parts split at
// a point the input picks, so that sequences cut between reads are met
// too: no crash, the cursor on the 80 x 25 screen, the rows kept within
// their bound, and both pictures within the render limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "view/ansi_view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  quoxel::ViewScreen screen;
  quoxel::view_feed(screen, bytes.substr(0, split));
  quoxel::view_feed(screen, bytes.substr(split));
  if (screen.row < 0 || screen.row >= quoxel::view_rows) std::abort();
  if (screen.column < 0 || screen.column >= quoxel::view_columns) std::abort();
  if (screen.saved_row < 0 || screen.saved_row >= quoxel::view_rows) std::abort();
  if (screen.saved_column < 0 || screen.saved_column >= quoxel::view_columns) std::abort();
  if (screen.used_rows < 0 || screen.used_rows > quoxel::view_rows) std::abort();
  if (screen.history.size() > quoxel::view_history_rows) std::abort();
  if (screen.history.capacity() > quoxel::view_history_rows) std::abort();
  if (screen.sequence.count > quoxel::view_parameters_kept + 1) std::abort();
  for (const int value : screen.sequence.values) {
    if (value > quoxel::view_parameter_limit) std::abort();
  }
  const std::string terminal = quoxel::render_view_terminal(screen);
  const std::string plain = quoxel::render_view_plain(screen);
  if (terminal.size() > quoxel::view_render_limit || plain.size() > quoxel::view_render_limit) std::abort();
  return 0;
}
