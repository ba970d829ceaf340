// SPDX-License-Identifier: MIT
#include "base/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/held_temporary.h"
#include "base/held_temporary_posix.h"
#include "base/file_handle.h"

namespace quoxel {
namespace {

constexpr int max_link_hops = 40;
// Without the folder's lock a leftover cannot be told from the file of a
// run under way; a run takes milliseconds, so an hour is clearly stale.
constexpr std::time_t stale_after_seconds = 60 * 60;
// How long a run waits for another run's lock on the folder before it goes
// on without: longer than any run takes, short enough that a run stuck on a
// dead network share holds up nothing for good.
constexpr long lock_wait_ms = 5000;
constexpr std::size_t copy_chunk = 128 * 1024;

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

// A folder this process holds open for its replacements, with the lock on
// it once taken. One entry per folder, however it was named: a second open
// of the same folder could not take the lock that the first one holds.
struct HeldFolder {
  std::string path;  // as it was named, or empty when reached through a link
  int fd = -1;
  bool identified = false;  // dev and ino known
  dev_t dev = 0;
  ino_t ino = 0;
  bool readable = true;  // opened for reading: it can be locked and synced
  bool lock_tried = false;
  bool locked = false;
  int users = 0;
};

std::vector<HeldFolder> held_folders;

HeldFolder& held_folder(int fd) {
  for (HeldFolder& folder : held_folders) {
    if (folder.fd == fd) return folder;
  }
  // Every Replacement's folder comes from hold_folder.
  std::abort();
}

bool identify(HeldFolder& folder) {
  if (folder.identified) return true;
  struct stat info {};
  if (::fstat(folder.fd, &info) != 0) return false;
  folder.dev = info.st_dev;
  folder.ino = info.st_ino;
  folder.identified = true;
  return true;
}

// Takes fd (a folder just opened) as one more use of the folder it names:
// an entry already held for that folder, or a new one.
int adopt_folder(int fd, const std::string& path, bool readable) {
  HeldFolder fresh{path, fd};
  fresh.readable = readable;
  if (!held_folders.empty() && identify(fresh)) {
    for (HeldFolder& folder : held_folders) {
      if (identify(folder) && folder.dev == fresh.dev && folder.ino == fresh.ino) {
        ::close(fd);
        ++folder.users;
        return folder.fd;
      }
    }
  }
  fresh.users = 1;
  held_folders.push_back(fresh);
  return fd;
}

// Opens (or takes one more use of) the folder named dir, relative to the
// folder at base. 0 and the folder's handle, or the errno.
int hold_folder(int base, const std::string& dir, bool named, int& handle) {
  if (named) {
    for (HeldFolder& folder : held_folders) {
      if (folder.path == dir) {
        ++folder.users;
        handle = folder.fd;
        return 0;
      }
    }
  }
  bool readable = true;
  int fd = ::openat(base, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {
    // A folder one may write and enter but not list still takes new files;
    // it cannot be locked or synced.
    fd = ::openat(base, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    readable = false;
  }
  if (fd < 0) return errno;
  handle = adopt_folder(fd, named ? dir : std::string(), readable);
  return 0;
}

void let_go_folder(int fd) {
  if (fd < 0) return;
  for (auto folder = held_folders.begin(); folder != held_folders.end(); ++folder) {
    if (folder->fd != fd) continue;
    if (--folder->users == 0) {
      // Nothing was written through a folder's descriptor: its close has
      // nothing to lose. The close lets the lock go.
      ::close(folder->fd);
      held_folders.erase(folder);
    }
    return;
  }
}

long monotonic_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Takes the folder's lock, waiting a while for another run to let it go.
// Whether it is held: a file system that has no locks, or a run that holds
// on, leaves the folder unlocked.
bool lock_folder(HeldFolder& folder) {
  if (folder.lock_tried) return folder.locked;
  folder.lock_tried = true;
  if (!folder.readable) return false;
  long waited_since = -1;
  for (long pause_ms = 1;; pause_ms = std::min(pause_ms * 2, 50L)) {
    if (::flock(folder.fd, LOCK_EX | LOCK_NB) == 0) return folder.locked = true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return false;  // no locks here (EBADF, ENOLCK, EOPNOTSUPP)
    const long now = monotonic_ms();
    if (waited_since < 0) waited_since = now;
    if (now - waited_since >= lock_wait_ms) {
      add_notice("the lock on the folder " + message_quote(folder.path.empty() ? "." : folder.path) +
                 " was still held by another run (or another account) after 5 s: went on without it");
      return false;
    }
    const struct timespec pause = {0, pause_ms * 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

std::uint32_t account() {
  static const std::uint32_t euid = static_cast<std::uint32_t>(::geteuid());
  return euid;
}

// A plain file of this account's with one name: one that a replacement may
// have left.
bool own_leftover(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == account();
}

// Removes name in folder if it is this account's leftover. Only while the
// folder's lock is held, when no run is under way that could own it.
bool remove_own_leftover(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !own_leftover(info)) return false;
  return ::unlinkat(folder, name.c_str(), 0) == 0;
}

bool older(const struct timespec& a, const struct timespec& b, std::time_t by_seconds) {
  return a.tv_sec + by_seconds < b.tv_sec || (a.tv_sec + by_seconds == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Removes this account's leftovers in the folder: under the folder's lock
// those under its fixed names (which only a holder of the lock uses) at
// once; others, with the lock or without, once they are an hour older than the fresh temporary file
// (fd): the time is the one the file system gave it, so that a clock that
// differs from the file server's (or a faked one) cannot make a fresh file
// look stale.
void sweep_stale_temporaries(int folder, int fd, bool locked) {
  struct stat fresh {};
  if (::fstat(fd, &fresh) != 0) return;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return;
  }
  while (const struct dirent* entry = ::readdir(entries)) {
    if (!is_replacement_temporary(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(listing, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!own_leftover(info)) continue;
    bool fixed = false;
    for (int slot = 0; slot < held_temporary_slots; ++slot) {
      fixed = fixed || entry->d_name == own_temporary_name(account(), slot);
    }
    // A fixed name is a lock holder's: without the lock it may be a run's
    // that holds it, stopped however long.
    if (fixed && (!locked || is_held_temporary(folder, entry->d_name))) continue;
    if (fixed || older(info.st_mtim, fresh.st_mtim, stale_after_seconds)) {
      ::unlinkat(listing, entry->d_name, 0);
    }
  }
  ::closedir(entries);
}

[[noreturn]] void fail_open(const std::string& path, int error) {
  fail_errno("open " + message_quote(path) + " for writing", path, error);
}

void notice_in_place(const std::string& path, const char* why, int error) {
  add_notice(in_place_notice(path, why, error));
}

// Cuts a file written in place after what was written to it; a device, a
// terminal or a FIFO has nothing to cut. 0 or errno.
int end_in_place(int handle) {
  const off_t written = ::lseek(handle, 0, SEEK_CUR);
  if (written < 0) return errno == ESPIPE ? 0 : errno;
  if (::ftruncate(handle, written) == 0 || errno == EINVAL) return 0;
  return errno;
}

std::uint64_t name_seed() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
         (static_cast<std::uint64_t>(::getpid()) << 40);
}

// Makes a name in the folder for the temporary file, by make (which gives 0
// or the errno, EEXIST where the name is taken): the fixed name of this
// account's free slot under the lock, a leftover there removed first; a
// random one otherwise. Holds the name made. Signals must be blocked. 0 or
// errno; found_leftover tells that a killed run's file was removed.
template <typename Make>
int make_name(Replacement& replacement, bool locked, bool& found_leftover, Make make) {
  const int slot = free_temporary_slot();
  if (locked && slot >= 0) {
    const std::string name = own_temporary_name(account(), slot);
    int error = make(name);
    if (error == EEXIST && remove_own_leftover(replacement.folder, name)) {
      found_leftover = true;
      error = make(name);
    }
    if (error == 0) {
      hold_temporary(replacement.folder, name, slot);
      replacement.temporary = name;
      return 0;
    }
    if (error != EEXIST) return error;
  }
  std::uint64_t pick = name_seed();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = next_temporary_name(pick);
    const int error = make(name);
    if (error == 0) {
      hold_temporary(replacement.folder, name);
      replacement.temporary = std::move(name);
      return 0;
    }
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// A named new file in the folder, mode 0666 so that the umask applies as it
// would to a plain create. 0 or errno.
int create_named(Replacement& replacement, bool locked, bool& found_leftover, int& handle) {
  InterruptsBlocked blocked;
  return make_name(replacement, locked, found_leftover, [&](const std::string& name) {
    handle = ::openat(replacement.folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return handle >= 0 ? 0 : errno;
  });
}

// The temporary file: unnamed where the file system allows, named
// otherwise. 0 or the errno of the failure.
int create_temporary(Replacement& replacement, bool locked, bool& found_leftover) {
  const int handle = ::openat(replacement.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (handle >= 0) {
    replacement.handle = handle;
    return 0;
  }
  // Not every file system has O_TMPFILE; the named file tells the real
  // reason of any other failure.
  return create_named(replacement, locked, found_leftover, replacement.handle);
}

void remove_temporary(Replacement& replacement) {
  if (replacement.temporary.empty()) return;
  InterruptsBlocked blocked;
  ::unlinkat(replacement.folder, replacement.temporary.c_str(), 0);
  release_temporary(replacement.folder, replacement.temporary);
  replacement.temporary.clear();
}

// One attribute list or value into buffer, by get (the call with a buffer
// and its size); the size, or -1 and errno. Its size is asked for first:
// most files have no attributes, which then costs one call and no buffer
// (a buffer offered to the kernel is one it allocates too).
template <typename Get>
ssize_t read_attribute(std::vector<char>& buffer, Get get) {
  buffer.clear();
  // Ask again while it grows between the two calls, a few times.
  for (int tries = 0; tries < 8; ++tries) {
    const ssize_t needed = get(nullptr, 0);
    if (needed <= 0) return needed;
    buffer.resize(static_cast<std::size_t>(needed));
    const ssize_t got = get(buffer.data(), buffer.size());
    if (got >= 0 || errno != ERANGE) return got;
  }
  errno = ERANGE;
  return -1;
}

// The names of fd's extended attributes; none where the file system keeps
// none. 0 or errno.
int attribute_names(int fd, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> list;
  const ssize_t size = read_attribute(list, [fd](char* at, std::size_t room) { return ::flistxattr(fd, at, room); });
  if (size < 0) return errno == ENOTSUP ? 0 : errno;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    const std::string name(list.data() + at);
    at += name.size() + 1;
    if (!name.empty()) names.push_back(name);
  }
  return 0;
}

// One attribute's value; ENODATA when it has none. 0 or errno.
int attribute_value(int fd, const std::string& name, std::string& value) {
  std::vector<char> buffer;
  const ssize_t size =
      read_attribute(buffer, [&](char* at, std::size_t room) { return ::fgetxattr(fd, name.c_str(), at, room); });
  if (size < 0) return errno;
  value.assign(buffer.begin(), buffer.begin() + size);
  return 0;
}

// Makes the extended attributes of to (the ACL among them) those of from;
// changed tells whether it changed any. 0 or errno.
int copy_attributes(int from, int to, bool& changed) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (const int error = attribute_names(from, wanted)) return error;
  if (const int error = attribute_names(to, present)) return error;
  // A default ACL of the folder may have given the new file entries that
  // the old one did not have.
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
    if (::fremovexattr(to, name.c_str()) != 0) return errno;
    changed = true;
  }
  for (const std::string& name : wanted) {
    std::string value;
    std::string current;
    if (const int error = attribute_value(from, name, value)) {
      if (error == ENODATA) continue;  // gone meanwhile
      return error;
    }
    const bool there = std::find(present.begin(), present.end(), name) != present.end();
    if (there && attribute_value(to, name, current) == 0 && current == value) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
    changed = true;
  }
  return 0;
}

// Gives the new file (to) the owner, group, attributes and mode bits of the
// old one (from, as old_file describes it), and checks that they took.
// Changes only what differs. 0 or errno.
int copy_metadata(int from, const struct stat& old_file, int to) {
  struct stat new_file {};
  if (::fstat(to, &new_file) != 0) return errno;
  bool changed = false;
  // The owner first: a change of owner clears set-id bits and capabilities.
  if (new_file.st_uid != old_file.st_uid || new_file.st_gid != old_file.st_gid) {
    if (::fchown(to, old_file.st_uid, old_file.st_gid) != 0) return errno;
    changed = true;
  }
  if (const int error = copy_attributes(from, to, changed)) return error;
  if (changed && ::fstat(to, &new_file) != 0) return errno;
  // Last, as the ACL's mask follows the group bits.
  if ((new_file.st_mode & 07777) != (old_file.st_mode & 07777)) {
    if (::fchmod(to, old_file.st_mode & 07777) != 0 || ::fstat(to, &new_file) != 0) return errno;
  }
  if (new_file.st_uid != old_file.st_uid || new_file.st_gid != old_file.st_gid ||
      (new_file.st_mode & 07777) != (old_file.st_mode & 07777)) {
    return EPERM;
  }
  return 0;
}

// Copies the content of from (from its start) to the end of to. 0 or errno,
// read_failed telling which side failed.
int copy_content(int from, int to, bool& read_failed) {
  std::vector<unsigned char> chunk(copy_chunk);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(from, chunk.data(), chunk.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read_failed = true;
      return errno;
    }
    if (got == 0) return 0;
    if (const int error = write_handle(to, chunk.data(), static_cast<std::size_t>(got))) return error;
    at += got;
  }
}

// The finished temporary file's content written over the target in place,
// as a plain open for writing would, then synced.
void copy_in_place(const Replacement& replacement, const std::string& path) {
  Descriptor from(::openat(replacement.folder, replacement.temporary.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.fd < 0) fail_errno("read back the new content of " + message_quote(path), path, errno);
  Descriptor to(::openat(replacement.folder, replacement.target.c_str(), O_WRONLY | O_CLOEXEC));
  if (to.fd < 0) fail_open(path, errno);
  bool read_failed = false;
  int error = copy_content(from.fd, to.fd, read_failed);
  if (read_failed) fail_errno("read back the new content of " + message_quote(path), path, error);
  if (error == 0) error = end_in_place(to.fd);
  if (error == 0 && ::fsync(to.fd) != 0) error = errno;
  if (error != 0) fail_errno("write " + message_quote(path), path, error);
  if (::close(to.release()) != 0) fail_errno("close " + message_quote(path), path, errno);
}

// Where /proc is not mounted an unnamed file cannot be given a name: its
// content and metadata go to a named one instead. 0 or errno.
int name_by_copy(Replacement& replacement, int& handle, bool locked) {
  bool found_leftover = false;
  int named = -1;
  if (const int error = create_named(replacement, locked, found_leftover, named)) return error;
  struct stat unnamed {};
  bool read_failed = false;
  int error = ::fstat(handle, &unnamed) != 0 ? errno : copy_metadata(handle, unnamed, named);
  if (error == 0) error = copy_content(handle, named, read_failed);
  if (error == 0 && ::fsync(named) != 0) error = errno;
  ::close(std::exchange(handle, named));
  return error;
}

// Gives an unnamed temporary file its name, for the rename. Signals must be
// blocked. 0 or errno.
int link_temporary(Replacement& replacement, int& handle, bool locked) {
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  bool found_leftover = false;
  const int error = make_name(replacement, locked, found_leftover, [&](const std::string& name) {
    return ::linkat(AT_FDCWD, self.c_str(), replacement.folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
  });
  if (error == ENOENT) return name_by_copy(replacement, handle, locked);
  // A killed run's file was in the way: older ones of this account's may
  // lie beside it.
  if (error == 0 && found_leftover) sweep_stale_temporaries(replacement.folder, handle, locked);
  return error;
}

// The rename reaches the disk only with its folder. Some file systems
// cannot sync a folder (EINVAL); the rename stands.
void sync_folder(int fd, const std::string& path) {
  const HeldFolder& folder = held_folder(fd);
  const int error = !folder.readable ? EACCES : ::fsync(fd) == 0 ? 0 : errno;
  if (error != 0 && error != EINVAL) fail_errno("sync the folder of " + message_quote(path), path, error);
}

bool rename_refused(int error) { return error == EPERM || error == EBUSY || error == EXDEV; }

// The file a plain open of name in the folder would write, symbolic links
// followed (the folder may change with them): its handle, open for writing,
// or -1 where there is no file yet. Throws as a plain open would fail.
int open_target(Replacement& replacement, const std::string& path) {
  for (int hop = 0; hop <= max_link_hops; ++hop) {
    if (replacement.target.empty()) fail_open(path, EISDIR);
    const int handle = ::openat(replacement.folder, replacement.target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (handle >= 0) return handle;
    if (errno == ENOENT) return -1;
    if (errno != ELOOP) fail_open(path, errno);
    // A symbolic link (O_NOFOLLOW refuses it with ELOOP).
    char link[PATH_MAX];
    const ssize_t size = ::readlinkat(replacement.folder, replacement.target.c_str(), link, sizeof link - 1);
    if (size <= 0) fail_open(path, ELOOP);
    const std::string text(link, static_cast<std::size_t>(size));
    if (text.find('/') != std::string::npos) {
      int next = -1;
      if (const int error = hold_folder(replacement.folder, directory_of(text), false, next)) fail_open(path, error);
      let_go_folder(std::exchange(replacement.folder, next));
    }
    replacement.target = name_in_folder(text);
  }
  fail_open(path, ELOOP);
}

}  // namespace

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_in_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FolderSyncs::~FolderSyncs() {
  for (const FolderSync& sync : folders) let_go_folder(sync.handle);
}

Replacement begin_replacement(const std::string& path) {
  if (path.empty()) fail_open(path, ENOENT);
  Replacement replacement;
  if (const int error = hold_folder(AT_FDCWD, directory_of(path), true, replacement.folder)) fail_open(path, error);
  replacement.target = name_in_folder(path);
  try {
    Descriptor old_file(open_target(replacement, path));
    struct stat existing {};
    if (old_file.fd >= 0 && ::fstat(old_file.fd, &existing) != 0) fail_open(path, errno);
    const bool exists = old_file.fd >= 0;
    const auto in_place = [&] {
      replacement.handle = old_file.release();
      replacement.in_place = true;
      return replacement;
    };
    if (exists && !S_ISREG(existing.st_mode)) return in_place();
    HeldFolder& folder = held_folder(replacement.folder);
    const bool locked = lock_folder(folder);
    if (exists && existing.st_nlink > 1) return in_place();

    bool found_leftover = false;
    if (const int error = create_temporary(replacement, locked, found_leftover)) {
      if (exists && (error == EACCES || error == EPERM || error == EROFS)) {
        notice_in_place(path, "as its folder takes no new file", error);
        return in_place();
      }
      fail_open(path, error);
    }
    sweep_stale_temporaries(replacement.folder, replacement.handle, locked);
    if (exists) {
      if (const int error = copy_metadata(old_file.fd, existing, replacement.handle)) {
        ::close(std::exchange(replacement.handle, -1));
        remove_temporary(replacement);
        notice_in_place(path, "as a new file could not keep its owner, mode and attributes", error);
        return in_place();
      }
    }
    return replacement;
  } catch (const Failure&) {
    let_go_folder(replacement.folder);
    throw;
  }
}

std::optional<Failure> replacement_refusal(const std::string& path) {
  const auto refusal = [&](int error) {
    return Failure{"open " + message_quote(path) + " for writing", path, system_reason(error)};
  };
  // In begin_replacement's order: the name, its folder, the file.
  if (path.empty()) return refusal(ENOENT);
  struct stat info {};
  if (::stat(directory_of(path).c_str(), &info) != 0) return refusal(errno);
  if (!S_ISDIR(info.st_mode)) return refusal(ENOTDIR);
  if (name_in_folder(path).empty()) return refusal(EISDIR);
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return refusal(EISDIR);
    // Its old file is opened for writing first, whatever comes after.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return refusal(errno);
    return std::nullopt;
  }
  if (errno != ENOENT) return refusal(errno);
  // A link to no file yet: its own folder would take the new one.
  if (::lstat(path.c_str(), &info) == 0) return std::nullopt;
  if (::faccessat(AT_FDCWD, directory_of(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0) return refusal(errno);
  return std::nullopt;
}

void commit_replacement(Replacement& replacement, const std::string& path, FolderSyncs* later) {
  const int folder = replacement.folder;
  struct LetGo {
    int folder;
    ~LetGo() { let_go_folder(folder); }
  } let_go{folder};
  int handle = std::exchange(replacement.handle, -1);
  if (replacement.in_place) {
    // Right after the write: the window in which a kill leaves the new
    // bytes before the old tail is as short as it can be.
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
  } else {
    const auto give_up = [&](const char* action, int error) {
      remove_temporary(replacement);
      fail_errno(std::string(action) + " " + message_quote(path), path, error);
    };
    if (::fsync(handle) != 0) {
      const int error = errno;
      ::close(handle);
      give_up("write", error);
    }
    int rename_error = 0;
    {
      // The name lives only from the link (or the create) to the rename: a
      // run killed outright in between leaves it, for the next run to
      // remove.
      InterruptsBlocked blocked;
      if (replacement.temporary.empty()) {
        if (const int error = link_temporary(replacement, handle, held_folder(folder).locked)) {
          ::close(handle);
          give_up("replace", error);
        }
      }
      // Closed before the rename, so that a close that fails leaves the old
      // file and the run can say so.
      if (::close(handle) != 0) give_up("close", errno);
      if (::renameat(folder, replacement.temporary.c_str(), folder, replacement.target.c_str()) == 0) {
        release_temporary(folder, replacement.temporary);
        replacement.temporary.clear();
      } else {
        rename_error = errno;
      }
    }
    if (rename_error != 0 && !rename_refused(rename_error)) give_up("replace", rename_error);
    if (rename_error != 0) {
      try {
        copy_in_place(replacement, path);
      } catch (const Failure&) {
        remove_temporary(replacement);
        throw;
      }
      remove_temporary(replacement);
      notice_in_place(path, "as the folder refused the rename", rename_error);
      replacement.in_place = true;
    }
  }
  const bool renamed = !replacement.in_place;
  if (later == nullptr) {
    if (renamed) sync_folder(folder, path);
    return;
  }
  for (FolderSync& listed : later->folders) {
    if (listed.handle != folder) continue;
    if (renamed && !listed.renamed) {
      listed.renamed = true;
      listed.path = path;
    }
    return;
  }
  // The list keeps this use of the folder, and its lock, until the sync.
  later->folders.push_back({directory_of(path), path, folder, renamed});
  let_go.folder = -1;
}

void sync_folders(FolderSyncs& later) {
  std::vector<FolderSync> syncs = std::exchange(later.folders, {});
  struct LetGo {
    std::vector<FolderSync>& syncs;
    ~LetGo() {
      for (const FolderSync& sync : syncs) let_go_folder(sync.handle);
    }
  } let_go{syncs};
  for (const FolderSync& sync : syncs) {
    if (sync.renamed) sync_folder(sync.handle, sync.path);
  }
}

void abandon_replacement(Replacement& replacement) {
  // In place, what was written stays, as after a plain open for writing.
  if (replacement.in_place && replacement.handle >= 0) (void)end_in_place(replacement.handle);
  if (replacement.handle >= 0) ::close(std::exchange(replacement.handle, -1));
  remove_temporary(replacement);
  let_go_folder(std::exchange(replacement.folder, -1));
}

HeldFolderLock hold_folder_locked(const std::string& dir) {
  HeldFolderLock hold;
  if (const int error = hold_folder(AT_FDCWD, dir, true, hold.handle)) {
    fail_errno("open the folder " + message_quote(dir), dir, error);
  }
  hold.locked = lock_folder(held_folder(hold.handle));
  return hold;
}

HeldFolderLock hold_folder_open(const std::string& dir) {
  HeldFolderLock hold;
  if (const int error = hold_folder(AT_FDCWD, dir, true, hold.handle)) {
    fail_errno("open the folder " + message_quote(dir), dir, error);
  }
  HeldFolder& folder = held_folder(hold.handle);
  hold.locked = folder.lock_tried && folder.locked;
  return hold;
}

int try_lock_held_folder(HeldFolderLock& hold) {
  HeldFolder& folder = held_folder(hold.handle);
  if (folder.locked) return (hold.locked = true, 0);
  if (!folder.readable) return EACCES;  // opened only to be entered: it takes no lock
  while (::flock(folder.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  folder.lock_tried = true;
  folder.locked = hold.locked = true;
  return 0;
}

void remove_fixed_leftovers(const HeldFolderLock& hold) {
  if (!hold.locked) return;
  for (int slot = 0; slot < held_temporary_slots; ++slot) {
    const std::string name = own_temporary_name(account(), slot);
    if (!is_held_temporary(hold.handle, name.c_str())) remove_own_leftover(hold.handle, name);
  }
}

void release_folder(HeldFolderLock& hold) {
  let_go_folder(std::exchange(hold.handle, -1));
  hold.locked = false;
}

}  // namespace quoxel
