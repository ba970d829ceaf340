// SPDX-License-Identifier: MIT
#include "view/ansi_view.h"

#include <algorithm>

#include "base/cp437_glyphs.h"

namespace quoxel {
namespace {

// Plays the bytes of an ANSI screen into a grid of character cells, much as a DOS ANSI driver
// would, and renders that grid as UTF-8 text with or without colours. view_feed takes one byte at
// a time through three states: text, just after ESC, and inside a control sequence. Cursor,
// colours, parser state and rows all live in ViewScreen. The rows form a ring starting at top;
// those scrolled off go to a bounded history, which the renderers show ahead of the used rows.
constexpr unsigned char esc = 0x1B;
constexpr int bottom_row = view_rows - 1;
constexpr int last_column = view_columns - 1;

// used_rows is a count, hence row + 1, and it does not shrink here when a higher row is written.
void mark_used(ViewScreen& screen, int row) { screen.used_rows = std::max(screen.used_rows, row + 1); }

// Takes a row as seen on the screen, 0 to bottom_row, and finds its slot in the ring. Indexing
// screen.rows directly would be wrong once anything has scrolled.
ViewRow& row_at(ViewScreen& screen, int row) {
  return screen.rows[static_cast<std::size_t>((screen.top + row) % view_rows)];
}

// The top row goes to the history, the rest move up, a blank row comes in
// at the bottom.
void scroll_up(ViewScreen& screen) {
  // A reference into the ring, so the row must be copied to the history before it is blanked.
  // Moving top afterwards turns this same slot into the bottom row.
  ViewRow& leaving = row_at(screen, 0);
  if (screen.history.size() < view_history_rows) {
    if (screen.history.empty()) screen.history.reserve(view_history_rows);
    screen.history.push_back(leaving);
  } else {
    // With the history full, history_start is the oldest row: it is overwritten, and the next one
    // becomes the oldest.
    screen.history[screen.history_start] = leaving;
    screen.history_start = (screen.history_start + 1) % view_history_rows;
    ++screen.rows_dropped;
  }
  leaving = ViewRow{};
  screen.top = (screen.top + 1) % view_rows;
  screen.used_rows = std::max(0, screen.used_rows - 1);
}

// Keeps the column, as only CR resets it, and does not mark the new row used, so a final line end
// adds no empty row to the output.
void line_feed(ViewScreen& screen) {
  if (screen.row == bottom_row) {
    scroll_up(screen);
  } else {
    ++screen.row;
  }
}

void put_glyph(ViewScreen& screen, unsigned char glyph) {
  row_at(screen, screen.row)[static_cast<std::size_t>(screen.column)] = ViewCell{glyph, screen.attributes};
  // Has to come before the wrap: line_feed may move the cursor to a row where nothing has been
  // written yet.
  mark_used(screen, screen.row);
  if (screen.column == last_column) {  // DOS drivers wrap to the next line at once
    screen.column = 0;
    line_feed(screen);
  } else {
    ++screen.column;
  }
}

// A parameter as given, or fallback when it is left out or 0.
int count_or(const ViewSequence& sequence, std::size_t index, int fallback) {
  // count can be one more than the values kept, which is how sequence_byte records that there were
  // too many.
  const std::size_t given = std::min(sequence.count, view_parameters_kept);
  return index < given && sequence.values[index] > 0 ? sequence.values[index] : fallback;
}

// A move of count from at along one axis, stopping at 0 or last. count is
// at most view_parameter_limit, so nothing here can overflow.
int moved(int at, int count, int last) { return std::clamp(at + count, 0, last); }

// SGR - ECMA-48 8.3.117, as DOS drivers read it.
void select_graphic_rendition(ViewScreen& screen, const ViewSequence& sequence) {
  const std::size_t given = std::min(sequence.count, view_parameters_kept);
  for (std::size_t i = 0; i < given; ++i) {
    const int value = sequence.values[i];
    ViewAttributes& a = screen.attributes;
    // A parameter left out is stored as -1, so ESC [ m resets just as ESC [ 0 m does. Values apply
    // from left to right: 0;1;36 resets, then sets bright and foreground 6.
    if (value <= 0) {
      a = ViewAttributes{};
    } else if (value == 1) {
      a.bright = true;
    } else if (value == 5) {
      a.blink = true;
    } else if (value == 7) {
      a.reverse = true;
    } else if (value == 22) {
      a.bright = false;
    } else if (value == 25) {
      a.blink = false;
    } else if (value == 27) {
      a.reverse = false;
    } else if (value >= 30 && value <= 37) {
      a.foreground = static_cast<std::uint8_t>(value - 30);
    } else if (value == 39) {
      a.foreground = 7;
    } else if (value >= 40 && value <= 47) {
      a.background = static_cast<std::uint8_t>(value - 40);
    } else if (value == 49) {
      a.background = 0;
    }
  }
}

// Erased cells take the current colours, unlike those cleared by J, which go back to the defaults.
void erase_cells(ViewScreen& screen, int row, int from_column) {
  ViewRow& cells = row_at(screen, row);
  for (int column = from_column; column < view_columns; ++column) {
    cells[static_cast<std::size_t>(column)] = ViewCell{' ', screen.attributes};
  }
  mark_used(screen, row);
}

void control_sequence(ViewScreen& screen, const ViewSequence& sequence, unsigned char final) {
  const int count = count_or(sequence, 0, 1);
  switch (final) {
    case 'm': select_graphic_rendition(screen, sequence); break;
    case 'J':  // ED - ECMA-48 8.3.39; DOS drivers also home the cursor
      // Done for any parameter. The rows cleared do not go to the history, and the current colours
      // stay in force.
      screen.rows.fill(ViewRow{});
      screen.top = 0;
      screen.used_rows = 0;
      screen.row = 0;
      screen.column = 0;
      break;
    case 'K': erase_cells(screen, screen.row, screen.column); break;  // EL - 8.3.41
    case 'H':
    case 'f':  // CUP - 8.3.21, HVP - 8.3.63
      // Parameters count from 1 and cells from 0. ESC [ 11 H gives row 10, and the missing column
      // falls back to 1, which is column 0. Positions past the edge stop at the last row or
      // column.
      screen.row = std::min(count, view_rows) - 1;
      screen.column = std::min(count_or(sequence, 1, 1), view_columns) - 1;
      break;
    case 'A': screen.row = moved(screen.row, -count, bottom_row); break;        // CUU - 8.3.22
    case 'B': screen.row = moved(screen.row, count, bottom_row); break;         // CUD - 8.3.19
    case 'C': screen.column = moved(screen.column, count, last_column); break;  // CUF - 8.3.20
    case 'D': screen.column = moved(screen.column, -count, last_column); break; // CUB - 8.3.18
    case 's':
      screen.saved_row = screen.row;
      screen.saved_column = screen.column;
      break;
    case 'u':
      screen.row = screen.saved_row;
      screen.column = screen.saved_column;
      break;
    default: break;  // not one DOS drivers act on
  }
}

// One byte of a sequence begun with ESC [. False when the byte does not
// belong to it: the sequence is then dropped and the byte taken as text.
bool sequence_byte(ViewScreen& screen, unsigned char b) {
  ViewSequence& sequence = screen.sequence;
  if (b >= '0' && b <= '9') {  // parameter digits - ECMA-48 5.4.1
    if (sequence.count <= view_parameters_kept) {
      int& value = sequence.values[sequence.count - 1];
      // max turns the -1 of a parameter not yet given into 0, so "12" goes from -1 to 1 to 12.
      // Capping after each digit keeps a long run of digits from overflowing.
      value = std::min(view_parameter_limit, std::max(value, 0) * 10 + (b - '0'));
    }
  } else if (b == ';') {
    // count stops at one past the values kept. From there on, digits and semicolons are swallowed
    // without being stored.
    if (sequence.count <= view_parameters_kept) {
      ++sequence.count;
      if (sequence.count <= view_parameters_kept) sequence.values[sequence.count - 1] = -1;
    }
  } else if (b >= 0x40 && b <= 0x7E) {  // the final byte
    // A foreign sequence is still read to its final byte, so ESC [ ? 25 h has no effect and leaves
    // no stray text.
    if (!sequence.foreign) control_sequence(screen, sequence, b);
    sequence.state = ViewParse::text;
  } else if (b < 0x20 || b > 0x7E) {
    // A control byte or one above 0x7E breaks the sequence off. The caller then handles it as
    // text, so a CR still returns the cursor and an ESC starts a new sequence.
    sequence.state = ViewParse::text;
    return false;
  } else {  // the other parameter bytes and the intermediate ones
    sequence.foreign = true;
  }
  return true;
}

void text_byte(ViewScreen& screen, unsigned char b) {
  if (b == esc) {
    screen.sequence.state = ViewParse::escape;
  } else if (b == '\r') {
    screen.column = 0;
  } else if (b == '\n') {
    line_feed(screen);
  } else {
    // Other control bytes, such as 0x07, are drawn as glyphs and not acted on.
    put_glyph(screen, b);
  }
}

std::string sgr_for(const ViewAttributes& a) {
  // Reverse swaps the colours, but bright stays with whichever is drawn as foreground. Bright 3 on
  // 0 gives 0;93;40, and reversed 0;90;43.
  const int foreground = a.reverse ? a.background : a.foreground;
  const int background = a.reverse ? a.foreground : a.background;
  std::string sgr = "\x1b[0;";
  if (a.blink) sgr += "5;";
  sgr += std::to_string((a.bright ? 90 : 30) + foreground) + ";" + std::to_string(40 + background) + "m";
  return sgr;
}

bool same(const ViewAttributes& a, const ViewAttributes& b) {
  return a.foreground == b.foreground && a.background == b.background && a.bright == b.bright &&
         a.blink == b.blink && a.reverse == b.reverse;
}

// The rows that are shown, oldest first.
template <typename Each>
void each_shown_row(const ViewScreen& screen, Each each) {
  for (std::size_t index = 0; index < screen.history.size(); ++index) each(view_history_row(screen, index));
  for (int row = 0; row < screen.used_rows; ++row) each(view_screen_row(screen, row));
}

}  // namespace

const ViewRow& view_screen_row(const ViewScreen& screen, int row) {
  return screen.rows[static_cast<std::size_t>((screen.top + row) % view_rows)];
}

const ViewRow& view_history_row(const ViewScreen& screen, std::size_t index) {
  // Index 0 is the oldest row. The history must not be empty, since its size is the divisor;
  // each_shown_row keeps to this by looping up to that size.
  return screen.history[(screen.history_start + index) % screen.history.size()];
}

// The parser state is kept in the screen between calls, so a sequence may be split across two
// pieces of input.
void view_feed(ViewScreen& screen, std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (screen.sequence.state) {
      case ViewParse::text: text_byte(screen, b); break;
      case ViewParse::escape:
        if (b == '[') {  // CSI - ECMA-48 5.4
          screen.sequence.state = ViewParse::sequence;
          // There is at least one parameter, marked as left out, because sequence_byte writes to
          // values[count - 1].
          screen.sequence.count = 1;
          screen.sequence.values[0] = -1;
          screen.sequence.foreign = false;
        } else {  // not a control sequence: the ESC shows
          // The state goes back to text first, as text_byte may change it again: after ESC ESC [
          // the first ESC is shown and the second opens a sequence.
          screen.sequence.state = ViewParse::text;
          put_glyph(screen, esc);
          text_byte(screen, b);
        }
        break;
      case ViewParse::sequence:
        if (!sequence_byte(screen, b)) text_byte(screen, b);
        break;
    }
  }
}

namespace {

std::array<char32_t, 256> cp437_table() {
  std::array<char32_t, 256> glyphs{};
  for (int byte = 0; byte < 256; ++byte) {
    glyphs[static_cast<std::size_t>(byte)] = cp437_glyph(static_cast<unsigned char>(byte));
  }
  return glyphs;
}

}  // namespace

std::string render_view_terminal(const ViewScreen& screen) { return render_view_terminal(screen, cp437_table()); }

std::string render_view_plain(const ViewScreen& screen) { return render_view_plain(screen, cp437_table()); }

std::string render_view_terminal(const ViewScreen& screen, const std::array<char32_t, 256>& glyphs) {
  std::string out;
  each_shown_row(screen, [&](const ViewRow& row) {
    bool first = true;
    ViewAttributes shown;
    for (const ViewCell& cell : row) {
      // The first cell of a row gets its colours even when they equal the defaults in shown,
      // because the row before ended with a reset to the terminal's own colours.
      if (first || !same(cell.attributes, shown)) out += sgr_for(cell.attributes);
      first = false;
      shown = cell.attributes;
      append_utf8(out, glyphs[cell.glyph]);
    }
    out += "\x1b[0m\n";
  });
  return out;
}

std::string render_view_plain(const ViewScreen& screen, const std::array<char32_t, 256>& glyphs) {
  std::string out;
  each_shown_row(screen, [&](const ViewRow& row) {
    std::string line;
    for (const ViewCell& cell : row) append_utf8(line, glyphs[cell.glyph]);
    // For a row of spaces find_last_not_of gives npos, and npos + 1 is 0, so the line is emptied
    // and only its line end remains.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  });
  return out;
}

}  // namespace quoxel
