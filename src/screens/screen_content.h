// SPDX-License-Identifier: MIT
// What both screens show: the run's variable texts and the fixed texts of
// the picture, all bytes in code page 437, none escaped.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/calendar_date.h"
#include "input/quote_pick.h"

namespace quoxel {

inline constexpr std::size_t name_field_width = 40;
inline constexpr std::size_t quote_field_width = 73;
inline constexpr std::size_t box_width = 77;

// Filled field by field, each once per run: the names after the
// configuration is read, the quote lines after the pick, the date line after
// that, the quote fields by the MONO writer.
struct ScreenContent {
  std::string board_name;    // as read, any length (ANSI screen)
  std::string name_field;    // board name fitted to 40 bytes (MONO screen)
  std::string date_line;
  std::string quote_line1;   // as picked; feeds quote_field1
  std::string quote_line2;
  std::string quote_field1;  // quote line fitted to 73 bytes
  std::string quote_field2;
};

// Sets board_name and name_field.
void set_board_name(ScreenContent& content, std::string_view board_name);

// Sets quote_field1 and quote_field2 from the quote lines.
void fit_quote_fields(ScreenContent& content);

// What a run's screens take from the board and the day: the board's name,
// the drawn quote's two lines and the date in words. The quote fields are
// fitted by the writers.
ScreenContent make_screen_content(std::string_view board_name, const QuotePick& pick, const CalendarDate& date);

// A fixed text of N bytes, built at compile time.
template <std::size_t N>
struct FixedText {
  std::array<char, N> bytes{};
  constexpr std::string_view view() const { return {bytes.data(), N}; }
};

namespace cp437 {
inline constexpr char top_left = static_cast<char>(0xC9);      // ╔
inline constexpr char top_right = static_cast<char>(0xBB);     // ╗
inline constexpr char bottom_left = static_cast<char>(0xC8);   // ╚
inline constexpr char bottom_right = static_cast<char>(0xBC);  // ╝
inline constexpr char horizontal = static_cast<char>(0xCD);    // ═
inline constexpr char vertical = static_cast<char>(0xBA);      // ║
}  // namespace cp437

// left, box_width - 2 times fill, right.
constexpr FixedText<box_width> box_line(char left, char fill, char right) {
  FixedText<box_width> line;
  line.bytes.fill(fill);
  line.bytes.front() = left;
  line.bytes.back() = right;
  return line;
}

// A text placed at a column (counted from 1) of a line of spaces.
struct Placed {
  std::size_t column;
  std::string_view text;
};

template <std::size_t N>
constexpr FixedText<N> place_text(std::initializer_list<Placed> pieces) {
  FixedText<N> line;
  line.bytes.fill(' ');
  for (const Placed& piece : pieces) {
    for (std::size_t i = 0; i < piece.text.size(); ++i) line.bytes[piece.column - 1 + i] = piece.text[i];
  }
  return line;
}

inline constexpr FixedText box_top = box_line(cp437::top_left, cp437::horizontal, cp437::top_right);
inline constexpr FixedText empty_box_row = box_line(cp437::vertical, ' ', cp437::vertical);
inline constexpr FixedText box_bottom = box_line(cp437::bottom_left, cp437::horizontal, cp437::bottom_right);

// Columns 1 to 40; the date line follows from column 41.
inline constexpr FixedText title_text = place_text<40>({{22, "Sayings of Note! -"}});

// As wide as the box: name and version in columns 2 to 16, the maker in 66 to 76.
// The version here is the picture's own, as boards have shown it since the
// first release, not the release number (QUOXEL_VERSION): a new release
// changes no byte of the screens.
inline constexpr FixedText footer_line = place_text<box_width>({{2, "Quoxel  (v 1.0)"}, {66, "Zenlo Works"}});

// The host's pause code, plain text to this program.
inline constexpr std::string_view pause_line = " @PAUSE@";

// Between the left border and a quote field.
inline constexpr std::string_view quote_indent = "  ";

}  // namespace quoxel
