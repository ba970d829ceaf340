// SPDX-License-Identifier: MIT
#include "screens/mono_screen.h"

#include "input/text_file.h"
#include "screens/screen_layout.h"

namespace quoxel {

// Joins the span texts of each picture row, with the name in its 40-byte form, and writes the
// result to a file. Fitting the quotes comes first because the spans read the fitted fields, and
// the ANSI writer relies on them afterwards.
std::string mono_screen_bytes(ScreenContent& content) {
  fit_quote_fields(content);
  std::string bytes;
  for (const PictureRow& row : screen_picture()) {
    for (std::size_t i = 0; i < row.span_count; ++i) bytes += span_text(row.spans[i], content, NameForm::name_field);
    bytes += "\r\n";
  }
  return bytes;
}

void write_mono_screen(const std::string& mono_path, ScreenContent& content, FolderSyncs* later) {
  TextFile file = open_for_writing(mono_path);
  write_text(file, mono_screen_bytes(content));
  close_file(file, later);
}

}  // namespace quoxel
