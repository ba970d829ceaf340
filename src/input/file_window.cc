// SPDX-License-Identifier: MIT
#include "input/file_window.h"

namespace quoxel {

std::size_t whole_pages(std::size_t bytes, std::size_t page) { return (bytes + page - 1) / page * page; }

bool worth_windows(std::uint64_t file_size, std::size_t window, std::size_t page) {
  return file_size >= file_window_least_count * window + page;
}

bool window_fits(const FileWindows& windows, std::size_t page) {
  return windows.next + windows.size + page <= windows.file_size;
}

}  // namespace quoxel
