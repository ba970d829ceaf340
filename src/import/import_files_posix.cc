// SPDX-License-Identifier: MIT
#include "import/import_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/failure.h"

namespace quoxel {

// Answers questions about paths, folders and input bytes through POSIX calls. stat follows links,
// so a link to a regular file counts as regular, and a path stat fails on for whatever reason is
// missing. The folder listing filters its entries through path_kind, while an InputFile holds the
// descriptor that read_some draws on until its destructor closes it.
PathKind path_kind(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return PathKind::missing;
  return S_ISDIR(info.st_mode) ? PathKind::folder : S_ISREG(info.st_mode) ? PathKind::regular : PathKind::other;
}

std::int64_t file_size(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

std::vector<std::string> folder_files(const std::string& folder) {
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) fail_errno("read the folder " + message_quote(folder), folder, errno);
  std::vector<std::string> found;
  while (const struct dirent* entry = ::readdir(listing)) {
    const std::string file = entry->d_name;
    // Drops "." and ".." along with the hidden names.
    if (file.starts_with('.')) continue;
    const std::string path = folder + (folder.ends_with('/') ? "" : "/") + file;
    if (path_kind(path) == PathKind::regular) found.push_back(path);
  }
  ::closedir(listing);
  return found;
}

InputFile::InputFile(const std::string& name) : standard(name == "-") {
  handle = standard ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) fail_errno("open " + message_quote(name) + " for reading", name, errno);
}

InputFile::~InputFile() {
  if (!standard && handle >= 0) ::close(static_cast<int>(handle));
}

std::size_t read_some(InputFile& file, char* chunk, std::size_t size, const std::string& name) {
  for (;;) {
    // A short count is normal on a pipe or terminal; only 0 means the end. A read broken off by a
    // signal before any byte came gives EINTR and is tried again.
    const ssize_t got = ::read(static_cast<int>(file.handle), chunk, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail_errno("read " + message_quote(name), name, errno);
  }
}

std::string first_bytes(const std::string& path, std::size_t size) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string bytes(size, '\0');
  const ssize_t got = ::read(fd, bytes.data(), size);
  ::close(fd);
  // Cuts off the unused zero bytes; a failed read gives -1 and so an empty string.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

void enter_board_folder(const std::string& folder) {
  if (::chdir(folder.c_str()) != 0) fail_errno("enter " + message_quote(folder), folder, errno);
}

}  // namespace quoxel
