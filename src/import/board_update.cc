// SPDX-License-Identifier: MIT
#include "import/board_update.h"

#include <cstdio>
#include <string>
#include <utility>

#include "import/import_files.h"
#include "import/quote_file_import.h"

namespace quoxel {

bool quote_file_may_stand_aside() {
  if (path_kind("quoxel.dat") != PathKind::missing) return false;
  if (path_kind("quoxel.cfg") != PathKind::regular) return true;
  std::FILE* config = std::fopen("quoxel.cfg", "rb");
  if (config == nullptr) return true;
  char bytes[4096];
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, config);
  std::fclose(config);
  return quote_count_of(std::string_view(bytes, got)) > 0;
}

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
