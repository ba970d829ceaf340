// SPDX-License-Identifier: MIT
// Plain file handles on POSIX systems: descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/failure.h"
#include "base/file_handle.h"

namespace quoxel {

int open_read_handle(const std::string& path) {
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) fail_errno("open " + message_quote(path) + " for reading", path, errno);
  return handle;
}

std::size_t read_handle(int handle, unsigned char* buffer, std::size_t capacity, const std::string& path) {
  ssize_t got;
  do {
    got = ::read(handle, buffer, capacity);
  } while (got < 0 && errno == EINTR);
  if (got < 0) fail_errno("read " + message_quote(path), path, errno);
  return static_cast<std::size_t>(got);
}

int write_handle(int handle, const unsigned char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(handle, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

int sync_handle(int handle) {
  // A device or a FIFO written in place has nothing to sync (EINVAL).
  if (::fsync(handle) != 0 && errno != EINVAL) return errno;
  return 0;
}

void close_handle(int handle) { ::close(handle); }

}  // namespace quoxel
