// SPDX-License-Identifier: MIT
#include "line_model.h"

#include <algorithm>

#include "base/failure.h"
#include "input/number_field.h"
#include "input/text_file.h"
#include "memory_file.h"

namespace quoxel::testing {
namespace {

// Outside 0..255, the range take() returns for real bytes, so neither a NUL nor a 0xFF byte can
// pass for the end.
constexpr int none = -1;

// The end is sticky: once ended is set, every later call returns none. A Ctrl-Z (26) ends the
// input without being consumed, so next stays on it.
int take(ModelFile& f) {
  if (f.ended || f.next >= f.bytes.size()) {
    f.ended = true;
    return none;
  }
  const unsigned char b = static_cast<unsigned char>(f.bytes[f.next]);
  if (b == 26) {
    f.ended = true;
    return none;
  }
  ++f.next;
  return b;
}

// Valid only straight after a take() that returned a byte. At the end take() does not advance
// next, so stepping back would replay an older byte; callers check ended first.
void give_back(ModelFile& f) { --f.next; }

}  // namespace

bool model_at_end(ModelFile& f) {
  if (take(f) == none) return true;
  give_back(f);
  return false;
}

// Fails only when no byte is left at the start or the line is too long; a last line without a CR
// is still returned.
std::optional<std::string> model_read_line(ModelFile& f) {
  int b = take(f);
  if (b == none) return std::nullopt;
  std::string line;
  int before = none;  // the byte taken before b
  while (b != none) {
    // A CR right after an LF is content: "a\n\rb\r\n" gives the one line "a\n\rb". A dropped NUL
    // still counts as the byte before, so in "\n\0\r" the CR ends the line.
    if (b == 13 && before != 10) {
      if (take(f) != 10 && !f.ended) give_back(f);
      return line;
    }
    if (b != 0) line += static_cast<char>(b);
    // 32767 kept bytes pass, the next one fails and leaves the rest of the line unread. NULs do
    // not count.
    if (line.size() > 32767) return std::nullopt;
    before = b;
    b = take(f);
  }
  return line;
}

std::optional<std::int16_t> model_read_integer(ModelFile& f) {
  int b = take(f);
  while (b == ' ') b = take(f);
  if (b == none) return std::nullopt;
  std::string field;
  int before = none;
  while (b != none && b != ' ' && b != ',' && !(b == 13 && before != 10)) {
    // Unlike in a line, a CR that follows an LF is dropped here, while the LF stays in the field.
    if (b != 0 && b != 13) field += static_cast<char>(b);
    if (field.size() > 32767) return std::nullopt;
    before = b == 13 ? none : b;
    b = take(f);
  }
  if (b == 13) {
    if (take(f) != 10 && !f.ended) give_back(f);
  } else if (b == ' ') {
    // Spaces after the number, and one comma or line end behind them, form a single separator: "12
    // ,7" leaves the next read at 7. Any other byte opens the next field and is given back.
    int c = take(f);
    while (c == ' ') c = take(f);
    if (c == 13) {
      if (take(f) != 10 && !f.ended) give_back(f);
    } else if (c != ',' && c != none) {
      give_back(f);
    }
  }
  return field_to_integer(field);
}

namespace {

// Strips spaces only, so a tab before the key prevents a match. A line of nothing but spaces
// becomes empty.
std::string model_trimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::string shown(const std::optional<std::string>& text) {
  if (!text) return "<failure>";
  std::string out = "\"";
  for (unsigned char c : *text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    }
  }
  return out + "\"";
}

}  // namespace

std::string compare_reader_with_model(std::string_view bytes, std::string_view script, std::size_t capacity,
                                      std::size_t window_size) {
  MemoryFile memory(bytes);
  TextFile file = open_for_reading(memory.path, window_size);
  file.capacity = std::max<std::size_t>(1, std::min(capacity, text_file_buffer_size));
  ModelFile model{std::string(bytes)};

  for (std::size_t step = 0; step < script.size(); ++step) {
    // The unsigned cast keeps the remainder in 0..4 for bytes above 127 too, as the index into
    // names needs.
    const int operation = static_cast<unsigned char>(script[step]) % 5;
    std::optional<std::string> real;
    std::optional<std::string> expected;
    try {
      if (operation == 0) {
        real = at_end(file) ? "true" : "false";
      } else if (operation == 1) {
        real = read_line(file);
      } else if (operation == 2) {
        real = std::to_string(read_integer(file));
      } else if (operation == 3) {
        real = read_line_equals_trimmed(file, model_key) ? "match" : "no match";
      } else {
        real = skip_to_trimmed_line(file, model_key) ? "found" : "not found";
      }
    } catch (const Failure&) {
      real = std::nullopt;
    }
    if (operation == 0) {
      expected = model_at_end(model) ? "true" : "false";
    } else if (operation == 1) {
      expected = model_read_line(model);
    } else if (operation == 2) {
      if (const std::optional<std::int16_t> value = model_read_integer(model)) expected = std::to_string(*value);
    } else if (operation == 3) {
      if (const std::optional<std::string> line = model_read_line(model)) {
        expected = model_trimmed(*line) == model_key ? "match" : "no match";
      }
    } else {
      // Stands if the end comes before a key line. A match consumes the key line, so the next step
      // starts behind it; an overlong line on the way fails the whole step.
      expected = "not found";
      while (!model_at_end(model)) {
        const std::optional<std::string> line = model_read_line(model);
        if (!line) {
          expected = std::nullopt;
          break;
        }
        if (model_trimmed(*line) == model_key) {
          expected = "found";
          break;
        }
      }
    }
    // Two empty optionals compare equal, so a step where both sides fail counts as agreement.
    if (real != expected) {
      static const char* const names[] = {"at_end", "read_line", "read_integer", "read_line_equals_trimmed",
                                          "skip_to_trimmed_line"};
      return "step " + std::to_string(step) + " (" + names[operation] + ", buffer " +
             std::to_string(file.capacity) + ", window " + std::to_string(window_size) + "): reader " +
             shown(real) + ", model " + shown(expected);
    }
    // After a failed read the two need not stand at the same byte.
    if (!real) return {};
  }
  return {};
}

}  // namespace quoxel::testing
