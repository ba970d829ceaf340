// SPDX-License-Identifier: MIT
// Both screens written out by hand from their documented line tables, for
// comparison with what the writers produce. Deliberately shares nothing with
// the program's own tables.
#pragma once

#include <string>

namespace quoxel::testing {

struct ScreenInputs {
  std::string board_name;
  std::string date_line;
  std::string quote_line1;  // as picked: fitted to 73 bytes here
  std::string quote_line2;
};

std::string expected_mono_screen(const ScreenInputs& in);
std::string expected_ansi_screen(const ScreenInputs& in);

// The example board: "Cedar Hollow Exchange", "March 05, 1995",
// "Slow water" / "still fills the well.".
ScreenInputs cedar_hollow();

}  // namespace quoxel::testing
