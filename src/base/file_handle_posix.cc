// SPDX-License-Identifier: MIT
// Plain file handles on POSIX systems: descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/failure.h"
#include "base/file_handle.h"

namespace quoxel {

// Opens, reads, writes and syncs files through POSIX descriptors. Opening and reading throw a
// Failure that names the path, while writing and syncing return an error number for the caller to
// handle. Interrupted reads and writes are retried, and short writes are continued until all bytes
// are taken.
int open_read_handle(const std::string& path) {
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) fail_errno("open " + message_quote(path) + " for reading", path, errno);
  return handle;
}

int open_regular_read_handle(const std::string& path) {
  // Without O_NONBLOCK, the open of a FIFO waits for a writer.
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (handle < 0) fail_errno("open " + message_quote(path) + " for reading", path, errno);
  struct stat info {};
  const int looked = ::fstat(handle, &info) == 0 ? 0 : errno;
  if (looked == 0 && S_ISREG(info.st_mode)) {
    const int flags = ::fcntl(handle, F_GETFL);
    // O_NONBLOCK was needed only for the open; it is cleared so that the caller gets a handle in
    // the same mode as open_read_handle gives.
    if (flags >= 0 && ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) == 0) return handle;
  }
  // Saved before close, which may change errno. If fstat succeeded on a regular file, this is the
  // error of the failed fcntl.
  const int error = looked != 0 ? looked : errno;
  ::close(handle);
  const std::string action = "open " + message_quote(path) + " for reading";
  // The kinds below are named only when fstat filled info and the file is not a regular one.
  if (looked != 0 || S_ISREG(info.st_mode)) fail_errno(action, path, error);
  const char* kind = S_ISFIFO(info.st_mode) ? "a FIFO" : S_ISDIR(info.st_mode) ? "a folder"
                     : S_ISSOCK(info.st_mode)                                ? "a socket"
                                                                             : "a device";
  fail(action, path, std::string("it is ") + kind + ", not a regular file");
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
    // If 4 of 10 bytes are taken, the next call starts at byte 4 with 6 left.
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
