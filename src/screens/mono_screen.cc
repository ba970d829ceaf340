// SPDX-License-Identifier: MIT
#include "screens/mono_screen.h"

#include "input/text_file.h"
#include "screens/screen_layout.h"

namespace quoxel {

// Writes the picture row by row as bare text, leaving ink and positioning aside. The quote fields
// are fitted before the loop because span_text reads them from content.
void write_mono_screen(const std::string& mono_path, ScreenContent& content, FolderSyncs* later) {
  TextFile file = open_for_writing(mono_path);
  fit_quote_fields(content);
  for (const PictureRow& row : screen_picture()) {
    for (std::size_t i = 0; i < row.span_count; ++i) {
      write_text(file, span_text(row.spans[i], content, NameForm::name_field));
    }
    write_line(file, "");
  }
  close_file(file, later);
}

}  // namespace quoxel
