// SPDX-License-Identifier: MIT
// What a run paints on the console: the banner, the pick, the closing
// messages and the error line, at their rows, columns and colours.
#pragma once

#include <string>
#include <string_view>

#include "run/console.h"

namespace quoxel {

// The maker's telephone number on the banner (fictional, from the 555-01xx
// range kept for fiction).
inline constexpr std::string_view maker_telephone = "(555) 010-0195";

// Rows 2, 4 and 6 from column 18: product and release, maker, credit.
void paint_banner(Console& console);

// Row 10: "Current Quote # " and the first four bytes of key; rows 12 and 13
// from column 4: the two quote lines as picked.
void paint_pick(Console& console, std::string_view key, std::string_view line1, std::string_view line2);

// Rows 17 and 18 from column 32, once both screens are written.
void paint_closing_messages(Console& console);

// Row 13, columns 30 to 51, over whatever stands there: "ERROR: " blinking
// light red, "Exiting Quoxel." light cyan.
void paint_error(Console& console);

}  // namespace quoxel
