// SPDX-License-Identifier: MIT
#include "input/file_window.h"

#include "input/failure.h"

namespace quoxel {

void fail_cut_short(FileWindows& windows, const std::string& path) {
  end_windows(windows);
  fail("read " + message_quote(path), path, "the file was cut short while it was read");
}

std::size_t whole_pages(std::size_t bytes, std::size_t page) { return (bytes + page - 1) / page * page; }

bool worth_windows(std::uint64_t file_size, std::size_t window, std::size_t page) {
  return file_size >= file_window_least_count * window + page;
}

bool window_fits(const FileWindows& windows, std::size_t page) {
  return windows.next + windows.size + page <= windows.file_size;
}

}  // namespace quoxel
