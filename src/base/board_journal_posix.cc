// SPDX-License-Identifier: MIT
// The journal's calls on POSIX: every name is opened relative to the
// folder's descriptor with O_NOFOLLOW and O_NONBLOCK, so that a link fails
// with ELOOP and a FIFO opens at once (and is then refused for what it is).
#include "base/board_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_handle.h"

namespace quoxel {
namespace {

JournalFileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return JournalFileKind::regular;
  if (S_ISLNK(mode)) return JournalFileKind::link;
  if (S_ISDIR(mode)) return JournalFileKind::folder;
  return JournalFileKind::other;
}

void describe_file(const struct stat& st, JournalFileInfo& info) {
  info.kind = kind_of(st.st_mode);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.links = static_cast<std::uint64_t>(st.st_nlink);
  info.own = st.st_uid == ::geteuid();
  info.owner = "account " + std::to_string(st.st_uid);
  // Group and others: the owner alone may write a journal. (An ACL's
  // named entries show in the group bits as their mask.)
  info.others_may_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

int journal_look(int folder, const std::string& name, JournalFileInfo& info) {
  info = JournalFileInfo{};
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  describe_file(st, info);
  return 0;
}

int journal_handle_info(int handle, JournalFileInfo& info) {
  info = JournalFileInfo{};
  struct stat st {};
  if (::fstat(handle, &st) != 0) return errno;
  describe_file(st, info);
  return 0;
}

int journal_open(int folder, const std::string& name, JournalOpen how, int& handle) {
  int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  switch (how) {
    case JournalOpen::read: flags |= O_RDONLY; break;
    case JournalOpen::write: flags |= O_WRONLY; break;
    case JournalOpen::create: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  const int fd = ::openat(folder, name.c_str(), flags, 0600);
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

int journal_read(int handle, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  for (;;) {
    const ssize_t read = ::pread(handle, buffer, size, static_cast<off_t>(offset));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return errno;
    got = static_cast<std::size_t>(read);
    return 0;
  }
}

int journal_write(int handle, std::uint64_t offset, const char* bytes, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = ::pwrite(handle, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

int journal_resize(int handle, std::uint64_t size) {
  return ::ftruncate(handle, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int journal_sync(int handle) { return sync_handle(handle); }

int journal_close(int handle) { return ::close(handle) == 0 ? 0 : errno; }

int journal_rename(int folder, const std::string& from, const std::string& to) {
  return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

int journal_remove(int folder, const std::string& name) {
  return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

int journal_try_lock(HeldFolderLock& hold) {
  const int error = try_lock_held_folder(hold);
  return error == EWOULDBLOCK ? journal_lock_busy : error;
}

int journal_lock_held(const std::string& dir, bool& held) {
  held = false;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // A shared try: an import's lock is exclusive, and two lookers do not
  // stand in each other's way.
  int error = 0;
  while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      held = true;
    } else {
      error = errno;
    }
    break;
  }
  ::close(fd);  // lets the shared lock go
  return error;
}

std::int64_t journal_clock_ms() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void journal_pause(int milliseconds) {
  const struct timespec pause = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000};
  ::nanosleep(&pause, nullptr);
}

}  // namespace quoxel
