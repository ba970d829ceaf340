// SPDX-License-Identifier: MIT
#include "import/board_update.h"

#include <utility>

namespace quoxel {

BoardFile::BoardFile(BoardFile&& other) noexcept { *this = std::move(other); }

BoardFile& BoardFile::operator=(BoardFile&& other) noexcept {
  if (this == &other) return *this;
  this->~BoardFile();
  path = std::move(other.path);
  replacement = std::exchange(other.replacement, Replacement{});
  existed = other.existed;
  regular = other.regular;
  scratch = std::exchange(other.scratch, -1);
  backup = std::exchange(other.backup, -1);
  old_size = other.old_size;
  kept_prefix = other.kept_prefix;
  new_size = other.new_size;
  aside = std::exchange(other.aside, std::string());
  folder = std::exchange(other.folder, -1);
  put = other.put;
  return *this;
}

}  // namespace quoxel
