// SPDX-License-Identifier: MIT
#include "input/file_window.h"

#include "base/failure.h"

namespace quoxel {

void fail_cut_short(FileWindows& windows, const std::string& path) {
  // Ended before the throw, so the mapping is gone and another file may then use windows.
  end_windows(windows);
  fail("read " + message_quote(path), path, "the file was cut short while it was read");
}

std::size_t whole_pages(std::size_t bytes, std::size_t page) { return (bytes + page - 1) / page * page; }

bool worth_windows(std::uint64_t file_size, std::size_t window, std::size_t page) {
  return file_size >= std::uint64_t{window} + page;
}

std::size_t next_window_length(const FileWindows& windows, std::size_t page) {
  // Compared by adding, so a next past the file's end returns 0 before the subtraction below could
  // wrap.
  if (windows.next + page > windows.file_size) return 0;
  const std::uint64_t room = windows.file_size - windows.next - page;
  if (room >= windows.size) return windows.size;
  // A file of 12 pages and 100 bytes, from page 8: room is 3 pages and 100 bytes, so 3 pages.
  return static_cast<std::size_t>(room / page * page);
}

}  // namespace quoxel
