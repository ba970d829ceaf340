// SPDX-License-Identifier: MIT
#include "expected_screens.h"

#include <string>

namespace quoxel::testing {
namespace {

const std::string crlf = "\r\n";
const std::string esc = "\x1b";

std::string n_of(std::size_t count, char byte) { return std::string(count, byte); }

// Fits text to exactly width bytes: "Slow water" at width 73 keeps its 10 bytes and gains 63
// spaces, while longer text loses its tail. The subtraction cannot wrap, because substr has
// already held field to width.
std::string cut_or_pad(const std::string& text, std::size_t width) {
  std::string field = text.substr(0, width);
  return field + n_of(width - field.size(), ' ');
}

// Frame parts in code page 437, one byte to a column: 75 bytes between two corners or sides, 77 in
// all.
const std::string top = "\xC9" + n_of(75, '\xCD') + "\xBB";
const std::string empty_row = "\xBA" + n_of(75, ' ') + "\xBA";
const std::string bottom = "\xC8" + n_of(75, '\xCD') + "\xBC";
// Comes to 40 bytes, so the date put after it starts in column 41.
const std::string title = n_of(21, ' ') + "Sayings of Note! -" + " ";
// The run of 49 spaces brings the footer to 77 bytes, as wide as the frame.
const std::string footer = " Quoxel" + n_of(2, ' ') + "(v 1.0)" + n_of(49, ' ') + "Zenlo Works" + " ";
const std::string pause = " @PAUSE@";

}  // namespace

// Each row ends in CRLF, the last one too. With the cedar_hollow() inputs the screen is 682 bytes,
// and the file size limits in fault_test.cc lie around that number.
std::string expected_mono_screen(const ScreenInputs& in) {
  std::string s;
  s += crlf;                                                                  // 1
  s += crlf;                                                                  // 2
  s += " " + cut_or_pad(in.board_name, 40) + crlf;                            // 3
  s += crlf + crlf;                                                           // 4, 5
  s += title + in.date_line + crlf;                                           // 6
  s += crlf;                                                                  // 7
  s += top + crlf;                                                            // 8
  s += empty_row + crlf;                                                      // 9
  // Two spaces and the 73 fitted bytes fill the 75 columns between the sides.
  s += "\xBA" + n_of(2, ' ') + cut_or_pad(in.quote_line1, 73) + "\xBA" + crlf;  // 10
  s += "\xBA" + n_of(2, ' ') + cut_or_pad(in.quote_line2, 73) + "\xBA" + crlf;  // 11
  s += empty_row + crlf;                                                      // 12
  s += bottom + crlf;                                                         // 13
  s += crlf + crlf;                                                           // 14, 15
  s += footer + crlf;                                                         // 16
  s += crlf + crlf + crlf;                                                    // 17-19
  s += pause + crlf;                                                          // 20
  return s;
}

// The board name goes in whole here, neither cut nor padded as in the MONO screen. With the
// cedar_hollow() inputs the result is 812 bytes.
std::string expected_ansi_screen(const ScreenInputs& in) {
  const std::string yellow = esc + "[1;33m";
  const std::string white = esc + "[1;37m";
  std::string s;
  s += esc + "[40m" + esc + "[2J" + esc + "[1C" + crlf;                       // 1
  s += crlf + crlf;                                                           // 2, 3
  s += esc + "[4H" + esc + "[0;1;36m" + " " + in.board_name + crlf;           // 4
  s += crlf + crlf;                                                           // 5, 6
  s += esc + "[7H" + esc + "[0;1;31m" + title + esc + "[0;1;34m" + in.date_line + crlf;  // 7
  s += crlf;                                                                  // 8
  s += esc + "[9H" + yellow + top + crlf;                                     // 9
  // Has no colour code of its own: the yellow set in row 9 still holds.
  s += empty_row + crlf;                                                      // 10
  // The text is fitted before the colour codes go round it, so they take nothing from its 73
  // columns. The closing yellow also colours row 13.
  s += esc + "[11H" + yellow + "\xBA" + white + "  " + cut_or_pad(in.quote_line1, 73) + yellow + "\xBA" + crlf;
  s += esc + "[12H" + yellow + "\xBA" + white + "  " + cut_or_pad(in.quote_line2, 73) + yellow + "\xBA" + crlf;
  s += empty_row + crlf;                                                      // 13
  s += esc + "[14H" + yellow + bottom + crlf;                                 // 14
  s += crlf + crlf;                                                           // 15, 16
  // The 0 drops the bold that the yellow rows turned on; 37 alone would leave it.
  s += esc + "[17H" + esc + "[0;37m" + footer + crlf;                         // 17
  s += crlf + crlf + crlf;                                                    // 18-20
  s += esc + "[21H" + white + pause + crlf;                                   // 21
  return s;
}

ScreenInputs cedar_hollow() {
  return {"Cedar Hollow Exchange", "March 05, 1995", "Slow water", "still fills the well."};
}

}  // namespace quoxel::testing
