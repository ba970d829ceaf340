// SPDX-License-Identifier: MIT
// The picture both screens show, decided once: which text stands on which
// row, in which colour. The MONO writer prints the texts alone; the ANSI
// writer puts a clear line first and adds the cursor and colour sequences.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "screens/screen_content.h"

namespace quoxel {

// Colours of the ANSI screen, as DOS ANSI drivers show them. unchanged keeps
// whatever the span before set.
enum class Ink { unchanged, bright_cyan, bright_red, bright_blue, bright_yellow, bright_white, light_grey };

enum class Source {
  literal,  // the span's own text
  name,     // MONO: the 40-byte name field; ANSI: the whole board name
  title,
  date_line,
  box_top,
  empty_box_row,
  box_side,
  quote_field1,
  quote_field2,
  box_bottom,
  footer,
  pause,
};

struct Span {
  Ink ink = Ink::unchanged;
  Source source = Source::literal;
  std::string_view literal;
};

struct PictureRow {
  bool positioned = false;  // ANSI: the line begins with a cursor move to its row
  std::array<Span, 4> spans{};
  std::size_t span_count = 0;
};

// MONO line n, ANSI line n + 1.
inline constexpr std::size_t picture_rows = 20;

// Rows 1 to 20; an empty row is CR LF alone on both screens.
const std::array<PictureRow, picture_rows>& screen_picture();

enum class NameForm { name_field, whole_name };

// The bytes that span stands for in content.
std::string_view span_text(const Span& span, const ScreenContent& content, NameForm name_form);

}  // namespace quoxel
