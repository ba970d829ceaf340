// SPDX-License-Identifier: MIT
#include "run/console_display.h"

#include <array>


namespace quoxel {
namespace {

// The text is only viewed, not copied, so its characters must live until paint has printed them.
struct Placed {
  int row;
  int column;
  int foreground;
  std::string_view text;  // printed with a line end
};

constexpr std::string_view banner_line2_start = " From: Zenlo Works          ";

// Built on the first call and kept until the program ends, so the view of it in paint_banner's
// table stays valid; a string returned by value would be gone before the table is painted.
const std::string& banner_line2() {
  static const std::string line = std::string(banner_line2_start) + std::string(maker_telephone) + "  (BBS)";
  return line;
}

// Colours and position come first because the print uses both; afterwards the cursor is in column
// 1 of the next row.
void paint(Console& console, const Placed& item) {
  console_color(console, item.foreground, pc_color::black);
  console_locate(console, item.row, item.column);
  console_print_line(console, item.text);
}

}  // namespace

void paint_banner(Console& console) {
  const std::array<Placed, 3> banner{{
      // The picture's own version and date, as the screens' footer keeps
      // its version: not the release's.
      {2, 18, pc_color::bright_white, "QuoxelDaySayings  (V 1.0)        February 10, 1995"},
      {4, 18, pc_color::light_grey, banner_line2()},
      {6, 18, pc_color::light_green, "A saying a day for the callers of your board."},
  }};
  for (const Placed& item : banner) paint(console, item);
}

void paint_pick(Console& console, std::string_view key, std::string_view line1, std::string_view line2) {
  console_color(console, pc_color::light_red, pc_color::black);
  console_locate(console, 10, 3);
  console_print(console, "Current Quote # ");
  // The 16 bytes before it fill columns 3 to 18, so the key starts in column 19. A key shorter
  // than four bytes, such as "7:", is shown whole.
  console_print_line(console, key.substr(0, 4));
  paint(console, {12, 4, pc_color::cyan, line1});
  paint(console, {13, 4, pc_color::cyan, line2});
}

void paint_closing_messages(Console& console) {
  paint(console, {17, 32, pc_color::light_grey, "Creating MONO screen."});
  paint(console, {18, 32, pc_color::light_blue, "Creating ANSI screen."});
}

void paint_error(Console& console) {
  // 12 + 16 gives foreground 28. The seven bytes fill columns 30 to 36, so the second text joins
  // on at column 37.
  paint(console, {13, 30, pc_color::light_red + pc_color::blinking, "ERROR: "});
  paint(console, {13, 37, pc_color::light_cyan, "Exiting Quoxel."});
}

}  // namespace quoxel
