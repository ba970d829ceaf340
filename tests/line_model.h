// SPDX-License-Identifier: MIT
// A tiny reference model of the line rules, one byte at a time over bytes in
// memory, written straight from the rules and sharing no code with the
// buffered reader. The differential check runs both on the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quoxel::testing {

struct ModelFile {
  std::string bytes;
  std::size_t next = 0;
  bool ended = false;
};

bool model_at_end(ModelFile& file);
std::optional<std::string> model_read_line(ModelFile& file);      // nothing: the read fails
std::optional<std::int16_t> model_read_integer(ModelFile& file);  // nothing: the read fails

// The key that read_line_equals_trimmed is compared with.
inline constexpr const char* model_key = "7:";

// Runs the reader and the model side by side over bytes: script says, a byte
// per step (modulo 5), which operation comes next (at_end, read_line,
// read_integer, read_line_equals_trimmed and skip_to_trimmed_line with
// model_key); capacity is the reader's buffer size, and window_size, when not
// 0, that of the windows a large file is read through. Returns an empty text
// when they agree at every step, otherwise where and how they part.
std::string compare_reader_with_model(std::string_view bytes, std::string_view script, std::size_t capacity,
                                      std::size_t window_size = 0);

}  // namespace quoxel::testing
