// SPDX-License-Identifier: MIT
#include "screens/screen_content.h"

#include "input/text.h"
#include "screens/date_line.h"

namespace quoxel {

// Gathers a run's texts and fits them to the fixed widths of the picture. The unfitted name is
// kept beside its field because the ANSI screen shows it whole.
void set_board_name(ScreenContent& content, std::string_view board_name) {
  content.board_name = std::string(board_name);
  content.name_field = fit_field(board_name, name_field_width);
}

void fit_quote_fields(ScreenContent& content) {
  content.quote_field1 = fit_field(content.quote_line1, quote_field_width);
  content.quote_field2 = fit_field(content.quote_line2, quote_field_width);
}

// The quote fields stay empty here; fit_quote_fields, called by mono_screen_bytes, must run before
// the ANSI screen is built.
ScreenContent make_screen_content(std::string_view board_name, const QuotePick& pick, const CalendarDate& date) {
  ScreenContent content;
  set_board_name(content, board_name);
  content.quote_line1 = pick.line1;
  content.quote_line2 = pick.line2;
  content.date_line = make_date_line(date);
  return content;
}

}  // namespace quoxel
