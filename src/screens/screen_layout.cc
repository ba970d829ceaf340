// SPDX-License-Identifier: MIT
#include "screens/screen_layout.h"

namespace quoxel {
namespace {

// Holds the picture as a constant table of rows, each a short list of spans that name an ink and a
// source of text, and resolves a span to its bytes. The table carries no variable text: a writer
// walks screen_picture() and calls span_text with the content of the run. Variable texts come back
// as views into that content, which must outlive them and stay unchanged while they are in use.
constexpr char side_text[] = {cp437::vertical};

// Counts the spans as it copies them, so span_count matches the filled slots. There is room for
// four; a fifth in the constexpr table below would not compile.
constexpr PictureRow row(bool positioned, std::initializer_list<Span> spans) {
  PictureRow picture_row;
  picture_row.positioned = positioned;
  for (const Span& span : spans) picture_row.spans[picture_row.span_count++] = span;
  return picture_row;
}

constexpr PictureRow blank{};

// Index 0 is row 1. The spans of a quote row must add up to box_width, 1 + 2 + 73 + 1 = 77, or the
// right border leaves its column. Rows 9 and 12 set no ink and so depend on the row before them
// ending in yellow.
constexpr std::array<PictureRow, picture_rows> picture{{
    blank,                                                                          // 1
    blank,                                                                          // 2
    row(true, {{Ink::bright_cyan, Source::literal, " "}, {Ink::unchanged, Source::name, {}}}),  // 3
    blank,                                                                          // 4
    blank,                                                                          // 5
    row(true, {{Ink::bright_red, Source::title, {}}, {Ink::bright_blue, Source::date_line, {}}}),  // 6
    blank,                                                                          // 7
    row(true, {{Ink::bright_yellow, Source::box_top, {}}}),                         // 8
    row(false, {{Ink::unchanged, Source::empty_box_row, {}}}),                      // 9
    row(true, {{Ink::bright_yellow, Source::box_side, {}},
               {Ink::bright_white, Source::literal, quote_indent},
               {Ink::unchanged, Source::quote_field1, {}},
               {Ink::bright_yellow, Source::box_side, {}}}),                        // 10
    row(true, {{Ink::bright_yellow, Source::box_side, {}},
               {Ink::bright_white, Source::literal, quote_indent},
               {Ink::unchanged, Source::quote_field2, {}},
               {Ink::bright_yellow, Source::box_side, {}}}),                        // 11
    row(false, {{Ink::unchanged, Source::empty_box_row, {}}}),                      // 12
    row(true, {{Ink::bright_yellow, Source::box_bottom, {}}}),                      // 13
    blank,                                                                          // 14
    blank,                                                                          // 15
    row(true, {{Ink::light_grey, Source::footer, {}}}),                             // 16
    blank,                                                                          // 17
    blank,                                                                          // 18
    blank,                                                                          // 19
    row(true, {{Ink::bright_white, Source::pause, {}}}),                            // 20
}};

}  // namespace

const std::array<PictureRow, picture_rows>& screen_picture() { return picture; }

std::string_view span_text(const Span& span, const ScreenContent& content, NameForm name_form) {
  switch (span.source) {
    case Source::literal: return span.literal;
    case Source::name: return name_form == NameForm::name_field ? content.name_field : content.board_name;
    case Source::title: return title_text.view();
    case Source::date_line: return content.date_line;
    case Source::box_top: return box_top.view();
    case Source::empty_box_row: return empty_box_row.view();
    // side_text has no terminating zero, so the length must be given.
    case Source::box_side: return {side_text, 1};
    case Source::quote_field1: return content.quote_field1;
    case Source::quote_field2: return content.quote_field2;
    case Source::box_bottom: return box_bottom.view();
    case Source::footer: return footer_line.view();
    case Source::pause: return pause_line;
  }
  // Reached only by a value that is no named Source. With no default in the switch, a compiler can
  // warn when a new enumerator lacks its case.
  return {};
}

}  // namespace quoxel
