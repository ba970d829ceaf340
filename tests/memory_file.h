// SPDX-License-Identifier: MIT
// Bytes as a file that open_for_reading can open by name, without a disk:
// a memfd, named through /proc/self/fd.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace quoxel::testing {

struct MemoryFile {
  int fd = -1;
  std::string path;

  explicit MemoryFile(std::string_view bytes) {
    fd = ::memfd_create("quoxel-input", MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error("memfd_create");
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (put <= 0) throw std::runtime_error("write to memfd");
      done += static_cast<std::size_t>(put);
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  ~MemoryFile() { ::close(fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
};

}  // namespace quoxel::testing
