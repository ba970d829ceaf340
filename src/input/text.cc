// SPDX-License-Identifier: MIT
#include "input/text.h"

#include <algorithm>

namespace quoxel {

// Trims spaces only, so tabs and line ends stay, and cuts or pads text to a fixed width.
std::string left_trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // For empty or all-space text first is npos, and substr(npos) would throw.
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string right_trim(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string fit_field(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, std::min(text.size(), width)));
  // After the cut above this can only add spaces.
  field.resize(width, ' ');
  return field;
}

}  // namespace quoxel
