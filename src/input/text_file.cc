// SPDX-License-Identifier: MIT
#include "input/text_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/failure.h"
#include "base/file_replacement.h"
#include "input/line_scan.h"
#include "input/number_field.h"
#include "input/line_bytes.h"
#include "input/text.h"

namespace quoxel {
namespace {

constexpr int end_of_data = -1;
constexpr unsigned char ctrl_z = 0x1A;
constexpr unsigned char cr = 0x0D;
constexpr unsigned char lf = 0x0A;

std::string line_label(const TextFile& file) {
  return "read line " + std::to_string(file.lines_read + 1) + " of " + message_quote(file.path);
}

// NUL bytes are dropped and spaces before a number skipped, so neither
// counts toward the text's limit; this one bounds a line's raw bytes, so
// that an endless stream of them (a file linked to /dev/zero) ends the read.
void count_raw(TextFile& file, std::size_t& raw, std::size_t size) {
  raw += size;
  if (raw > max_raw_line_bytes) {
    fail(line_label(file), file.path,
         "line longer than " + std::to_string(max_raw_line_bytes) + " bytes, NUL bytes included");
  }
}

// The line reader never reads a window where it stands, since a file cut
// short would take the bytes from under it: it copies them out of the
// window, this many at a time, inside read_window. Only the quote scan reads
// them in place, inside read_window too.
constexpr std::size_t window_copy_size = 16 * 1024;

const unsigned char* window_bytes(const TextFile& file) {
  return static_cast<const unsigned char*>(file.windows.mapping);
}

// The window at hand again, at the byte the copy of it had reached.
void back_to_window(TextFile& file) {
  file.position += file.copied_from;
  file.bytes = window_bytes(file);
  file.count = file.windows.length;
  file.copy_of_window = false;
  file.window_at_hand = true;
}

// The window's next bytes into the buffer, for the line reader. Some must
// be left.
void copy_out_of_window(TextFile& file) {
  const std::size_t from = file.position;
  const std::size_t size = std::min({window_copy_size, file.capacity, file.count - from});
  unsigned char* const to = file.buffer.get();
  const unsigned char* const source = file.bytes + from;
  auto copy = [&] { std::memcpy(to, source, size); };
  read_window(file.windows, file.path, copy);
  file.bytes = to;
  file.count = size;
  file.position = 0;
  file.window_at_hand = false;
  file.copy_of_window = true;
  file.copied_from = from;
}

void refill(TextFile& file) {
  file.position = 0;
  if (file.copy_of_window && file.copied_from + file.count < file.windows.length) {
    file.position = file.count;
    back_to_window(file);
    return;
  }
  file.copy_of_window = false;
  const bool first_bytes = file.taken_in == 0;
  file.window_at_hand = next_window(file.windows, file.handle, file.path, file.bytes, file.count);
  if (file.window_at_hand) {
    file.taken_in = file.windows.next;
    if (!file.seen_cr || !file.seen_lf || first_bytes) {
      auto look = [&] {
        if (first_bytes) file.utf16 = starts_as_utf16({reinterpret_cast<const char*>(file.bytes), file.count});
        if (!file.seen_cr) file.seen_cr = std::memchr(file.bytes, cr, file.count) != nullptr;
        if (!file.seen_lf) file.seen_lf = std::memchr(file.bytes, lf, file.count) != nullptr;
      };
      read_window(file.windows, file.path, look);
    }
    return;
  }
  file.bytes = file.buffer.get();
  file.count = read_handle(file.handle, file.buffer.get(), file.capacity, file.path);
  file.taken_in += file.count;
  if (file.count == 0) {
    file.end_of_data = true;
    // A file read through windows ended before the bytes it had when it was
    // opened: it was cut short after its last window. (Other files are taken
    // as they come: some report sizes they do not have, as in /sys.)
    if (file.windows.next != 0 && file.taken_in < file.windows.file_size) fail_cut_short(file.windows, file.path);
  }
  if (first_bytes) file.utf16 = starts_as_utf16({reinterpret_cast<const char*>(file.bytes), file.count});
  file.bytes_in += file.count;
  // Looked for only until found: one pass over the first bytes, mostly.
  if (!file.seen_cr) file.seen_cr = std::memchr(file.bytes, cr, file.count) != nullptr;
  if (!file.seen_lf) file.seen_lf = std::memchr(file.bytes, lf, file.count) != nullptr;
}

void note_line_ends(const TextFile& file) {
  if (file.utf16) {
    add_notice(message_quote(file.path) + ": " + std::string(utf16_advice));
  } else if (file.seen_lf && !file.seen_cr) {
    add_notice(message_quote(file.path) +
               ": its lines end in LF alone, with no CR, so they read as one line; they must end in CR LF "
               "(quoxel-check tells more)");
  }
}

// The next byte, or end_of_data. A Ctrl-Z is left unread and ends the data.
int take(TextFile& file) {
  if (file.end_of_data) return end_of_data;
  if (file.position == file.count) {
    refill(file);
    if (file.end_of_data) return end_of_data;
  }
  if (file.window_at_hand) copy_out_of_window(file);
  const unsigned char b = file.bytes[file.position];
  if (b == ctrl_z) {
    file.end_of_data = true;
    return end_of_data;
  }
  ++file.position;
  return b;
}

// Puts back the byte just taken by take(); it is still in the buffer.
void put_back(TextFile& file) { --file.position; }

// Takes an LF if one follows directly; any other byte stays for the next read.
void consume_lf(TextFile& file) {
  const int next = take(file);
  if (next != end_of_data && next != lf) put_back(file);
}

void append(TextFile& file, std::string& text, const unsigned char* bytes, std::size_t size) {
  if (text.size() + size > max_text_length) {
    fail(line_label(file), file.path, "line longer than " + std::to_string(max_text_length) + " bytes");
  }
  text.append(reinterpret_cast<const char*>(bytes), size);
}

void append_byte(TextFile& file, std::string& text, int b) {
  const unsigned char byte = static_cast<unsigned char>(b);
  append(file, text, &byte, 1);
}

Replacement replacement_of(TextFile& file) {
  return Replacement{std::exchange(file.handle, -1), file.target, std::exchange(file.temporary, {}), file.in_place,
                     std::exchange(file.folder, -1)};
}

// Hands every waiting byte to the file system. On a failure the file is
// abandoned at once, the bytes not yet stored are dropped, and Failure is
// thrown.
void flush(TextFile& file) {
  const int error = write_handle(file.handle, file.buffer.get(), file.count);
  file.count = 0;
  if (error != 0) {
    Replacement replacement = replacement_of(file);
    abandon_replacement(replacement);
    fail_errno("write " + message_quote(file.path), file.path, error);
  }
}

// The file (and its windows) belong to it before the buffer is allocated,
// so that a failed allocation gives them back.
TextFile with_buffer(const std::string& path, FileMode mode, int handle, FileWindows windows = {}) {
  TextFile file;
  file.mode = mode;
  file.handle = handle;
  file.path = path;
  file.windows = windows;
  file.capacity = text_file_buffer_size;
  // The line scan may read a few bytes past the last valid one. The room
  // to move the start onto a page is never touched.
  constexpr std::size_t page = 4096;
  file.buffer.storage = std::make_unique_for_overwrite<unsigned char[]>(file.capacity + line_scan_overread + page);
  const auto at = reinterpret_cast<std::uintptr_t>(file.buffer.storage.get());
  file.buffer.start = file.buffer.storage.get() + ((page - at % page) % page);
  return file;
}

}  // namespace

TextFile::TextFile(TextFile&& other) noexcept { *this = std::move(other); }

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    end_windows(windows);
    if (handle >= 0) close_handle(handle);
    mode = other.mode;
    handle = std::exchange(other.handle, -1);
    path = std::move(other.path);
    buffer = std::move(other.buffer);
    capacity = std::exchange(other.capacity, 0);
    bytes = std::exchange(other.bytes, nullptr);
    windows = std::exchange(other.windows, {});
    window_at_hand = std::exchange(other.window_at_hand, false);
    copy_of_window = std::exchange(other.copy_of_window, false);
    copied_from = std::exchange(other.copied_from, 0);
    taken_in = std::exchange(other.taken_in, 0);
    count = std::exchange(other.count, 0);
    position = std::exchange(other.position, 0);
    end_of_data = std::exchange(other.end_of_data, false);
    lines_read = std::exchange(other.lines_read, 0);
    bytes_in = std::exchange(other.bytes_in, 0);
    seen_cr = std::exchange(other.seen_cr, false);
    seen_lf = std::exchange(other.seen_lf, false);
    utf16 = std::exchange(other.utf16, false);
    target = std::move(other.target);
    temporary = std::move(other.temporary);
    in_place = std::exchange(other.in_place, false);
    folder = std::exchange(other.folder, -1);
  }
  return *this;
}

TextFile::~TextFile() {
  if (handle < 0) return;
  if (mode == FileMode::writing && in_place) {
    try {
      flush(*this);
    } catch (const Failure&) {
      return;  // flush has closed the handle
    }
  }
  if (mode == FileMode::writing) {
    Replacement replacement = replacement_of(*this);
    abandon_replacement(replacement);
    return;
  }
  note_line_ends(*this);
  end_windows(windows);
  close_handle(handle);
}

namespace {

// The file at path, open for reading on handle.
TextFile reading(const std::string& path, int handle, std::size_t window_size) {
  const FileWindows windows = plan_windows(handle, window_size);
  TextFile file = with_buffer(path, FileMode::reading, handle, windows);
  file.bytes = file.buffer.get();
  return file;
}

}  // namespace

TextFile open_for_reading(const std::string& path, std::size_t window_size) {
  return reading(path, open_read_handle(path), window_size);
}

TextFile open_regular_for_reading(const std::string& path, std::size_t window_size) {
  return reading(path, open_regular_read_handle(path), window_size);
}

TextFile open_for_writing(const std::string& path) {
  Replacement replacement = begin_replacement(path);
  TextFile file = with_buffer(path, FileMode::writing, replacement.handle);
  file.target = std::move(replacement.target);
  file.temporary = std::move(replacement.temporary);
  file.in_place = replacement.in_place;
  file.folder = replacement.folder;
  return file;
}

bool starts_as_utf16(std::string_view first_bytes) {
  return first_bytes.starts_with("\xFF\xFE") || first_bytes.starts_with("\xFE\xFF");
}

void close_file(TextFile& file, FolderSyncs* later) {
  if (file.handle < 0) return;
  if (file.mode == FileMode::reading) {
    note_line_ends(file);
    end_windows(file.windows);
    close_handle(std::exchange(file.handle, -1));
    return;
  }
  flush(file);
  Replacement replacement = replacement_of(file);
  commit_replacement(replacement, file.path, later);
}

void sync_file(TextFile& file) {
  flush(file);
  if (const int error = sync_handle(file.handle); error != 0) {
    Replacement replacement = replacement_of(file);
    abandon_replacement(replacement);
    fail_errno("write " + message_quote(file.path), file.path, error);
  }
}

bool at_end(TextFile& file) {
  if (take(file) == end_of_data) return true;
  put_back(file);
  return false;
}

std::string read_line(TextFile& file) {
  int b = take(file);
  if (b == end_of_data) fail(line_label(file), file.path, "no more lines (end of data)");
  std::string text;
  std::size_t raw = 0;
  bool after_lf = false;  // the byte before was an LF kept as content
  for (;;) {
    if (b == end_of_data) break;
    count_raw(file, raw, 1);
    if (b == cr && !after_lf) {
      consume_lf(file);
      break;
    }
    if (b == 0) {
      after_lf = false;
    } else {
      append_byte(file, text, b);
      after_lf = b == lf;
    }
    // Copy the run of ordinary bytes that follows straight from the buffer.
    const unsigned char* run = file.bytes + file.position;
    const std::size_t size = static_cast<std::size_t>(find_special_byte(run, file.bytes + file.count) - run);
    if (size > 0) {
      append(file, text, run, size);
      count_raw(file, raw, size);
      file.position += size;
      after_lf = false;
    }
    b = take(file);
  }
  ++file.lines_read;
  return text;
}

bool read_line_equals_trimmed(TextFile& file, std::string_view key) {
  // The common case: the whole line and its CR lie in the buffer, with no
  // byte in it that the line rules treat apart. It is compared in place.
  if (file.window_at_hand && file.position < file.count) copy_out_of_window(file);
  if (!file.end_of_data && file.position < file.count && file.bytes[file.position] != ctrl_z) {
    const unsigned char* start = file.bytes + file.position;
    const unsigned char* end = file.bytes + file.count;
    const unsigned char* stop = find_special_byte(start, end);
    const std::size_t size = static_cast<std::size_t>(stop - start);
    if (stop != end && *stop == cr && size <= max_text_length) {
      std::string_view line(reinterpret_cast<const char*>(start), size);
      const std::size_t first = line.find_first_not_of(' ');
      line = first == std::string_view::npos ? std::string_view() : line.substr(first);
      line = line.substr(0, line.find_last_not_of(' ') + 1);
      const bool equal = line == key;
      file.position += size + 1;
      if (file.position < file.count) {
        if (file.bytes[file.position] == lf) ++file.position;
      } else {
        consume_lf(file);
      }
      ++file.lines_read;
      return equal;
    }
  }
  return left_trim(right_trim(read_line(file))) == key;
}

bool skip_to_trimmed_line(TextFile& file, std::string_view key) {
  for (;;) {
    if (!file.end_of_data && !key.empty()) {
      if (file.copy_of_window) back_to_window(file);
      LineScan scan;
      if (file.window_at_hand) {
        auto look = [&] { scan = scan_for_key_line(file.bytes, file.position, file.count, key); };
        read_window(file.windows, file.path, look);
      } else {
        scan = scan_for_key_line(file.bytes, file.position, file.count, key);
      }
      file.position = scan.next;
      file.lines_read += scan.lines;
      if (scan.lf_pending) consume_lf(file);
      if (scan.stop == LineScanStop::found) return true;
    }
    // One line by the line rules: one the scan could not take in place, or
    // one of the buffer's last bytes, which may run on into the next read.
    if (at_end(file)) return false;
    if (read_line_equals_trimmed(file, key)) return true;
  }
}

std::int16_t read_integer(TextFile& file) {
  std::size_t raw = 0;
  int b = take(file);
  while (b == ' ') {
    count_raw(file, raw, 1);
    b = take(file);
  }
  if (b == end_of_data) fail(line_label(file), file.path, "no number (end of data)");

  std::string field;
  bool after_lf = false;
  for (;; b = take(file)) {
    if (b == end_of_data || b == ' ' || b == ',') break;
    count_raw(file, raw, 1);
    if (b == cr) {
      if (!after_lf) break;
      after_lf = false;  // a CR right after a kept LF is skipped
      continue;
    }
    if (b != 0) append_byte(file, field, b);
    after_lf = b == lf;
  }

  if (b == cr) {
    consume_lf(file);
  } else if (b == ' ') {
    int next = take(file);
    while (next == ' ') {
      count_raw(file, raw, 1);
      next = take(file);
    }
    if (next == cr) {
      consume_lf(file);
    } else if (next != ',' && next != end_of_data) {
      put_back(file);
    }
  }
  const std::optional<std::int16_t> value = field_to_integer(field);
  if (!value) fail(line_label(file), file.path, "number " + message_quote(field) + " outside -32768 to 32767");
  ++file.lines_read;
  return *value;
}

void write_text(TextFile& file, std::string_view text) {
  while (!text.empty()) {
    const std::size_t room = file.capacity - file.count;
    const std::size_t size = text.size() < room ? text.size() : room;
    std::copy_n(reinterpret_cast<const unsigned char*>(text.data()), size, file.buffer.get() + file.count);
    file.count += size;
    text.remove_prefix(size);
    if (file.count == file.capacity) flush(file);
  }
}

void write_line(TextFile& file, std::string_view text) {
  write_text(file, text);
  write_text(file, "\r\n");
}

}  // namespace quoxel
