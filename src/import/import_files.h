// SPDX-License-Identifier: MIT
// What quoxel-import asks the system of the files it reads, one source per
// platform (import_files_posix.cc, import_files_windows.cc). Names are the
// command line's: UTF-8 on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quoxel {

enum class PathKind { missing, folder, regular, other };

// What path names, links followed.
PathKind path_kind(const std::string& path);

// The size of the file at path, or 0 when it cannot be seen.
std::int64_t file_size(const std::string& path);

// The entries of folder that are regular files, as paths with the folder
// before them, in the listing's order: the hidden ones left out. Throws
// Failure when the folder cannot be read.
std::vector<std::string> folder_files(const std::string& folder);

// A file open for reading, in binary; "-" is standard input, left open.
struct InputFile {
  std::intptr_t handle = -1;
  bool standard = false;

  explicit InputFile(const std::string& name);  // throws Failure
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
};

// The next bytes into chunk; 0 at the end. Throws Failure.
std::size_t read_some(InputFile& file, char* chunk, std::size_t size, const std::string& name);

// The first bytes of a file, up to size; empty when it cannot be read.
std::string first_bytes(const std::string& path, std::size_t size);

// Makes folder the current one. Throws Failure.
void enter_board_folder(const std::string& folder);

}  // namespace quoxel
