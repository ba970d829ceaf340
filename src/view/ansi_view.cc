// SPDX-License-Identifier: MIT
#include "view/ansi_view.h"

#include <algorithm>
#include <cstdlib>

#include "run/cp437_glyphs.h"

namespace quoxel {
namespace {

constexpr unsigned char esc = 0x1B;

ViewRow& row_at(ViewScreen& screen, int row) {
  while (static_cast<int>(screen.rows.size()) <= row) screen.rows.emplace_back();
  return screen.rows[static_cast<std::size_t>(row)];
}

void put_glyph(ViewScreen& screen, unsigned char glyph) {
  row_at(screen, screen.row)[static_cast<std::size_t>(screen.column)] = ViewCell{glyph, screen.attributes};
  if (++screen.column == view_columns) {  // DOS drivers wrap to the next line
    screen.column = 0;
    ++screen.row;
  }
}

std::vector<int> parameters(std::string_view text) {
  std::vector<int> values;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t to = std::min(text.find(';', from), text.size());
    const std::string_view part = text.substr(from, to - from);
    values.push_back(part.empty() ? -1 : std::atoi(std::string(part).c_str()));
    from = to + 1;
  }
  return values;
}

int first_or(const std::vector<int>& values, int fallback) {
  return values.empty() || values[0] < 0 ? fallback : values[0];
}

// SGR - ECMA-48 8.3.117, as DOS drivers read it.
void select_graphic_rendition(ViewScreen& screen, const std::vector<int>& values) {
  for (int value : values) {
    ViewAttributes& a = screen.attributes;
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
      a.foreground = value - 30;
    } else if (value == 39) {
      a.foreground = 7;
    } else if (value >= 40 && value <= 47) {
      a.background = value - 40;
    } else if (value == 49) {
      a.background = 0;
    }
  }
}

void erase_cells(ViewScreen& screen, int row, int from_column) {
  ViewRow& cells = row_at(screen, row);
  for (int column = from_column; column < view_columns; ++column) {
    cells[static_cast<std::size_t>(column)] = ViewCell{' ', screen.attributes};
  }
}

void control_sequence(ViewScreen& screen, std::string_view text, char final) {
  const std::vector<int> values = parameters(text);
  const int count = std::max(1, first_or(values, 1));
  switch (final) {
    case 'm': select_graphic_rendition(screen, values); break;
    case 'J':  // ED - ECMA-48 8.3.39; DOS drivers also home the cursor
      screen.rows.clear();
      screen.row = 0;
      screen.column = 0;
      break;
    case 'K': erase_cells(screen, screen.row, screen.column); break;  // EL - 8.3.41
    case 'H':
    case 'f':  // CUP - 8.3.21, HVP - 8.3.63
      screen.row = std::max(1, first_or(values, 1)) - 1;
      screen.column = std::clamp(values.size() > 1 && values[1] > 0 ? values[1] : 1, 1, view_columns) - 1;
      break;
    case 'A': screen.row = std::max(0, screen.row - count); break;                        // CUU - 8.3.22
    case 'B': screen.row += count; break;                                                 // CUD - 8.3.19
    case 'C': screen.column = std::min(view_columns - 1, screen.column + count); break;   // CUF - 8.3.20
    case 'D': screen.column = std::max(0, screen.column - count); break;                  // CUB - 8.3.18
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

std::string sgr_for(const ViewAttributes& a) {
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

}  // namespace

void view_feed(ViewScreen& screen, std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!screen.pending.empty()) {
      screen.pending += c;
      if (screen.pending.size() == 2) {
        if (b != '[') {  // not a control sequence: ESC shows, and so does this byte
          screen.pending.clear();
          put_glyph(screen, esc);
          put_glyph(screen, b);
        }
        continue;
      }
      if (b >= 0x40 && b <= 0x7E) {  // the final byte
        control_sequence(screen, std::string_view(screen.pending).substr(2, screen.pending.size() - 3), c);
        screen.pending.clear();
      } else if (screen.pending.size() > 32) {
        screen.pending.clear();
      }
      continue;
    }
    if (b == esc) {
      screen.pending = "\x1b";
    } else if (b == '\r') {
      screen.column = 0;
    } else if (b == '\n') {
      ++screen.row;
    } else {
      put_glyph(screen, b);
    }
  }
}

std::string render_view_terminal(const ViewScreen& screen) {
  std::string out;
  for (const ViewRow& row : screen.rows) {
    bool first = true;
    ViewAttributes shown;
    for (const ViewCell& cell : row) {
      if (first || !same(cell.attributes, shown)) out += sgr_for(cell.attributes);
      first = false;
      shown = cell.attributes;
      append_utf8(out, cp437_glyph(cell.glyph));
    }
    out += "\x1b[0m\n";
  }
  return out;
}

std::string render_view_plain(const ViewScreen& screen) {
  std::string out;
  for (const ViewRow& row : screen.rows) {
    std::string line;
    for (const ViewCell& cell : row) append_utf8(line, cp437_glyph(cell.glyph));
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

}  // namespace quoxel
