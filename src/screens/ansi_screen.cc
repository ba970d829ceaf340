// SPDX-License-Identifier: MIT
#include "screens/ansi_screen.h"

#include <array>
#include <string>

#include "input/text_file.h"
#include "screens/screen_layout.h"

namespace quoxel {
namespace {

// SGR 40 (black background), ED 2 (erase display; DOS drivers also home the
// cursor), CUF 1 (cursor forward) - ECMA-48 8.3.117, 8.3.39, 8.3.20.
constexpr std::string_view clear_line = "\x1b[40m\x1b[2J\x1b[1C";

struct InkSequence {
  Ink ink;
  std::string_view sgr;  // SGR - ECMA-48 8.3.117; 1 is high intensity
};

constexpr std::array<InkSequence, 6> ink_sequences{{
    {Ink::bright_cyan, "\x1b[0;1;36m"},
    {Ink::bright_red, "\x1b[0;1;31m"},
    {Ink::bright_blue, "\x1b[0;1;34m"},
    {Ink::bright_yellow, "\x1b[1;33m"},  // without a reset first
    {Ink::bright_white, "\x1b[1;37m"},
    {Ink::light_grey, "\x1b[0;37m"},
}};

std::string_view sgr_for(Ink ink) {
  for (const InkSequence& row : ink_sequences) {
    if (row.ink == ink) return row.sgr;
  }
  return {};
}

// CUP with the row only: column 1 - ECMA-48 8.3.21.
std::string cursor_to_row(std::size_t row) { return "\x1b[" + std::to_string(row) + "H"; }

}  // namespace

std::string ansi_screen_bytes(const ScreenContent& content) {
  std::string bytes = std::string(clear_line) + "\r\n";
  std::size_t line = 2;
  for (const PictureRow& row : screen_picture()) {
    if (row.positioned) bytes += cursor_to_row(line);
    for (std::size_t i = 0; i < row.span_count; ++i) {
      bytes += sgr_for(row.spans[i].ink);
      bytes += span_text(row.spans[i], content, NameForm::whole_name);
    }
    bytes += "\r\n";
    ++line;
  }
  return bytes;
}

void write_ansi_screen(const std::string& ansi_path, const ScreenContent& content, FolderSyncs* later) {
  TextFile file = open_for_writing(ansi_path);
  write_text(file, ansi_screen_bytes(content));
  close_file(file, later);
}

}  // namespace quoxel
