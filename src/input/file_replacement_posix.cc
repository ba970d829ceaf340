// SPDX-License-Identifier: MIT
#include "input/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "input/failure.h"
#include "input/held_temporary.h"
#include "input/held_temporary_posix.h"

namespace quoxel {
namespace {

constexpr int max_link_hops = 40;
constexpr std::time_t stale_after_seconds = 24 * 60 * 60;

// Closes a descriptor at scope end unless released.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int handle) : fd(handle) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int release() { return std::exchange(fd, -1); }
};

// The signals whose handler removes the held temporary file are blocked
// while a name is made or given up, so that the file and the held name
// never part.
struct InterruptsBlocked {
  sigset_t old_mask;
  InterruptsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : interrupting_signals) sigaddset(&set, signal_number);
    ::sigprocmask(SIG_BLOCK, &set, &old_mask);
  }
  ~InterruptsBlocked() { ::sigprocmask(SIG_SETMASK, &old_mask, nullptr); }
  InterruptsBlocked(const InterruptsBlocked&) = delete;
  InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;
};

[[noreturn]] void fail_open(const std::string& path, int error) {
  fail_errno("open " + message_quote(path) + " for writing", path, error);
}

void notice_in_place(const std::string& path, const char* why, int error) {
  add_notice(in_place_notice(path, why, error));
}

// Follows symbolic links to the file that a plain open would write, which
// need not exist yet.
std::string resolve_links(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < max_link_hops; ++hop) {
    char target[PATH_MAX];
    const ssize_t size = ::readlink(current.c_str(), target, sizeof target - 1);
    if (size < 0) return current;  // not a link (or not there)
    const std::string link(target, static_cast<std::size_t>(size));
    current = link.front() == '/' ? link : directory_of(current) + "/" + link;
  }
  fail_open(path, ELOOP);
}

// Written in place, the old content is cut only once the new one is there
// (end_in_place): a run killed meanwhile leaves the old screen rather than
// an empty one.
int open_in_place(const std::string& target, const std::string& path) {
  const int handle = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (handle < 0) fail_open(path, errno);
  return handle;
}

// Cuts a file written in place after what was written to it; a device or a
// FIFO has nothing to cut. 0 or errno.
int end_in_place(int handle) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return 0;
  const off_t written = ::lseek(handle, 0, SEEK_CUR);
  if (written < 0) return errno;
  return ::ftruncate(handle, written) == 0 ? 0 : errno;
}

std::uint64_t name_seed() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
         (static_cast<std::uint64_t>(::getpid()) << 40);
}

// A fresh name of the fixed pattern in dir; O_EXCL (or linkat, which never
// replaces) makes it safe, the number only has to make a clash rare.
std::string temporary_path_in(const std::string& dir, std::uint64_t& pick) {
  return dir + "/" + next_temporary_name(pick);
}

// O_TMPFILE needs /proc/self/fd to give the finished file a name.
bool can_link_unnamed() { return ::access("/proc/self/fd", X_OK) == 0; }

// A new file in dir, with mode 0666 so that the umask applies as it would to
// a plain create: unnamed where the file system allows, named otherwise.
// Gives 0 or the errno of the failure.
int create_temporary(const std::string& dir, Replacement& replacement) {
  if (can_link_unnamed()) {
    const int handle = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (handle >= 0) {
      replacement.handle = handle;
      return 0;
    }
    // Not every file system has O_TMPFILE; the named file tells the real
    // reason of any other failure.
  }
  InterruptsBlocked blocked;
  std::uint64_t pick = name_seed();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_path_in(dir, pick);
    const int handle = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle >= 0) {
      hold_temporary(name);
      replacement.handle = handle;
      replacement.temporary = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Gives an unnamed temporary file its name, for the rename. 0 or errno.
int link_temporary(Replacement& replacement, int handle) {
  const std::string dir = directory_of(replacement.target);
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  std::uint64_t pick = name_seed();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_path_in(dir, pick);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      hold_temporary(name);
      replacement.temporary = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

void remove_temporary(Replacement& replacement) {
  if (replacement.temporary.empty()) return;
  InterruptsBlocked blocked;
  ::unlink(replacement.temporary.c_str());
  release_temporary();
  replacement.temporary.clear();
}

// Leftovers of runs that were killed outright; a day old is clearly stale,
// since a run takes milliseconds. The time is the one the file system gave
// the fresh temporary file (fd), so that a clock that differs from the file
// server's (or a faked one) cannot make a fresh file look stale.
void remove_stale_temporaries(const std::string& dir, int fd) {
  struct stat fresh {};
  if (::fstat(fd, &fresh) != 0) return;
  const std::time_t now = fresh.st_mtime;
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  while (const struct dirent* entry = ::readdir(folder)) {
    if (!is_replacement_temporary(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_mtime + stale_after_seconds < now) {
      ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
  }
  ::closedir(folder);
}

// The names of fd's extended attributes; empty where it has none or the
// file system keeps none. 0 or errno.
int attribute_names(int fd, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> list;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return errno;  // ERANGE: it grew meanwhile
  }
  for (std::size_t at = 0; at < list.size();) {
    const std::string name(list.data() + at);
    at += name.size() + 1;
    if (!name.empty()) names.push_back(name);
  }
  return 0;
}

// One attribute's value; ENODATA when it has none. 0 or errno.
int attribute_value(int fd, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return errno;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

// Makes the extended attributes of to (the ACL among them) those of from.
// 0 or errno.
int copy_attributes(int from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (const int error = attribute_names(from, wanted)) return error;
  if (const int error = attribute_names(to, present)) return error;
  // A default ACL of the folder may have given the new file entries that
  // the old one did not have.
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(to, name.c_str()) != 0) {
      return errno;
    }
  }
  for (const std::string& name : wanted) {
    std::string value;
    std::string current;
    if (const int error = attribute_value(from, name, value)) {
      if (error == ENODATA) continue;  // gone meanwhile
      return error;
    }
    if (attribute_value(to, name, current) == 0 && current == value) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
  }
  return 0;
}

// Gives the new file (to) the owner, group, attributes and mode bits of the
// old one (from), and checks that they took. 0 or errno.
int copy_metadata(int from, int to) {
  struct stat old_file {};
  struct stat new_file {};
  if (::fstat(from, &old_file) != 0 || ::fstat(to, &new_file) != 0) return errno;
  // The owner first: a change of owner clears set-id bits and capabilities.
  if ((new_file.st_uid != old_file.st_uid || new_file.st_gid != old_file.st_gid) &&
      ::fchown(to, old_file.st_uid, old_file.st_gid) != 0) {
    return errno;
  }
  if (const int error = copy_attributes(from, to)) return error;
  // Last, as the ACL's mask follows the group bits.
  if (::fchmod(to, old_file.st_mode & 07777) != 0) return errno;
  if (::fstat(to, &new_file) != 0) return errno;
  if (new_file.st_uid != old_file.st_uid || new_file.st_gid != old_file.st_gid ||
      (new_file.st_mode & 07777) != (old_file.st_mode & 07777)) {
    return EPERM;
  }
  return 0;
}

// The finished temporary file's content written over the target in place,
// as a plain open for writing would, then synced.
void copy_in_place(const Replacement& replacement, const std::string& path) {
  Descriptor from(::open(replacement.temporary.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.fd < 0) fail_errno("read back the new content of " + message_quote(path), path, errno);
  Descriptor to(open_in_place(replacement.target, path));
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(from.fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_errno("read back the new content of " + message_quote(path), path, errno);
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to.fd, chunk + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) fail_errno("write " + message_quote(path), path, put < 0 ? errno : ENOSPC);
      done += put;
    }
  }
  if (const int error = end_in_place(to.fd)) fail_errno("write " + message_quote(path), path, error);
  if (::fsync(to.fd) != 0) fail_errno("write " + message_quote(path), path, errno);
  if (::close(to.release()) != 0) fail_errno("close " + message_quote(path), path, errno);
}

// The rename reaches the disk only with its folder.
void sync_directory(const std::string& dir, const std::string& path) {
  Descriptor folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Some file systems cannot sync a folder (EINVAL); the rename stands.
  if (folder.fd < 0 || (::fsync(folder.fd) != 0 && errno != EINVAL)) {
    fail_errno("sync the folder of " + message_quote(path), path, errno);
  }
}

bool rename_refused(int error) { return error == EPERM || error == EBUSY || error == EXDEV; }

}  // namespace

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Replacement begin_replacement(const std::string& path) {
  if (path.empty()) fail_open(path, ENOENT);
  Replacement replacement;
  replacement.target = resolve_links(path);

  struct stat existing {};
  const bool exists = ::stat(replacement.target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) fail_open(path, EISDIR);
  if (exists && (!S_ISREG(existing.st_mode) || existing.st_nlink > 1)) {
    replacement.handle = open_in_place(replacement.target, path);
    replacement.in_place = true;
    return replacement;
  }
  // Fail now where a plain open would: a read-only file, no right to write.
  Descriptor old_file(exists ? ::open(replacement.target.c_str(), O_WRONLY | O_CLOEXEC) : -1);
  if (exists && old_file.fd < 0) fail_open(path, errno);

  const std::string dir = directory_of(replacement.target);
  const auto in_place = [&](const char* why, int error) {
    notice_in_place(path, why, error);
    replacement.handle = open_in_place(replacement.target, path);
    replacement.in_place = true;
    return replacement;
  };
  if (const int error = create_temporary(dir, replacement)) {
    if (exists && (error == EACCES || error == EPERM)) return in_place("as its folder takes no new file", error);
    fail_open(path, error);
  }
  remove_stale_temporaries(dir, replacement.handle);
  if (exists) {
    if (const int error = copy_metadata(old_file.fd, replacement.handle)) {
      abandon_replacement(replacement);
      return in_place("as a new file could not keep its owner, mode and attributes", error);
    }
  }
  return replacement;
}

void commit_replacement(Replacement& replacement, const std::string& path, FolderSyncs* later) {
  const int handle = std::exchange(replacement.handle, -1);
  if (replacement.in_place) {
    if (const int error = end_in_place(handle)) {
      ::close(handle);
      fail_errno("write " + message_quote(path), path, error);
    }
    // A device or a FIFO has nothing to sync (EINVAL).
    if (::fsync(handle) != 0 && errno != EINVAL) {
      const int error = errno;
      ::close(handle);
      fail_errno("write " + message_quote(path), path, error);
    }
    if (::close(handle) != 0) fail_errno("close " + message_quote(path), path, errno);
    return;
  }
  const auto give_up = [&](const char* action, int error) {
    remove_temporary(replacement);
    fail_errno(std::string(action) + " " + message_quote(path), path, error);
  };
  if (::fsync(handle) != 0) {
    const int error = errno;
    ::close(handle);
    give_up("write", error);
  }
  if (replacement.temporary.empty()) {
    InterruptsBlocked blocked;
    if (const int error = link_temporary(replacement, handle)) {
      ::close(handle);
      give_up("replace", error);
    }
  }
  {
    // The name lives only from the link to the rename: a run killed outright
    // in between leaves it, for a later run to remove when it is stale.
    InterruptsBlocked blocked;
    if (::rename(replacement.temporary.c_str(), replacement.target.c_str()) == 0) {
      release_temporary();
      replacement.temporary.clear();
      if (::close(handle) != 0) fail_errno("close " + message_quote(path), path, errno);
    } else if (const int error = errno; rename_refused(error)) {
      if (::close(handle) != 0) give_up("close", errno);
      try {
        copy_in_place(replacement, path);
      } catch (const Failure&) {
        remove_temporary(replacement);
        throw;
      }
      remove_temporary(replacement);
      notice_in_place(path, "as the folder refused the rename", error);
      return;
    } else {
      ::close(handle);
      give_up("replace", error);
    }
  }
  const std::string folder = directory_of(replacement.target);
  if (later == nullptr) {
    sync_directory(folder, path);
    return;
  }
  add_folder_sync(*later, folder, path);
}

void sync_folders(FolderSyncs& later) {
  const FolderSyncs syncs = std::exchange(later, {});
  for (const FolderSync& sync : syncs.folders) sync_directory(sync.folder, sync.path);
}

void abandon_replacement(Replacement& replacement) {
  // In place, what was written stays, as after a plain open for writing.
  if (replacement.in_place && replacement.handle >= 0) (void)end_in_place(replacement.handle);
  if (replacement.handle >= 0) ::close(std::exchange(replacement.handle, -1));
  remove_temporary(replacement);
}

}  // namespace quoxel
