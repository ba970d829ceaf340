// SPDX-License-Identifier: MIT
// The console picture of a complete run, from the documented layout (the
// README's table under "The console"), in PC colours: the Linux tests read
// it back from a terminal emulator, the Windows tests from the console.
#pragma once

#include <string>
#include <vector>

#include "run/console.h"

namespace quoxel::testing {

// Text at row, column (from 1) in a PC foreground on black; every cell not
// named is a blank.
struct PlacedText {
  int row;
  int column;
  std::string text;
  int pc_color;
};

// What a complete run shows for entry 1 with the two quote lines given
// (each short enough for its row).
inline std::vector<PlacedText> complete_run_picture(const std::string& line1, const std::string& line2) {
  return {
      {2, 18, "QuoxelDaySayings  (V 1.0)        February 10, 1995", pc_color::bright_white},
      {4, 18, " From: Zenlo Works          (555) 010-0195  (BBS)", pc_color::light_grey},
      {6, 18, "A saying a day for the callers of your board.", pc_color::light_green},
      {10, 3, "Current Quote # 1:", pc_color::light_red},
      {12, 4, line1, pc_color::cyan},
      {13, 4, line2, pc_color::cyan},
      {17, 32, "Creating MONO screen.", pc_color::light_grey},
      {18, 32, "Creating ANSI screen.", pc_color::light_blue},
  };
}

}  // namespace quoxel::testing
