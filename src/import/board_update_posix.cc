// SPDX-License-Identifier: MIT
#include "import/board_update.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "base/board_journal.h"
#include "base/failure.h"
#include "base/held_temporary.h"
#include "base/held_temporary_posix.h"
#include "base/file_handle.h"
#include "input/config.h"
#include "input/quote_pick.h"

namespace quoxel {
namespace {

constexpr std::size_t copy_chunk = 64 * 1024;

void close_quietly(int& fd) {
  if (fd >= 0) ::close(std::exchange(fd, -1));
}

// A file with no name for bytes that wait: beside the target where the
// folder allows, else in the temporary folder; it vanishes with the run.
int make_scratch(int folder, const std::string& path) {
  int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string spare = tmpdir && *tmpdir ? tmpdir : "/tmp";
  fd = ::open(spare.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = spare + "/quoxel-import-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) fail_errno("make a scratch file for the new " + message_quote(path), path, errno);
  ::unlink(name.c_str());
  return fd;
}

void write_all(int fd, std::string_view bytes, const std::string& path) {
  if (const int error = write_handle(fd, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
    fail_errno("write the new " + message_quote(path), path, error);
  }
}

// Copies [from, from + size) of in to out at to (a device or a FIFO, with
// to < 0: where it stands). 0 or errno.
int copy_range(int in, off_t from, int out, off_t to, off_t size) {
  char chunk[copy_chunk];
  while (size > 0) {
    const std::size_t want = size < static_cast<off_t>(sizeof chunk) ? static_cast<std::size_t>(size) : sizeof chunk;
    const ssize_t got = ::pread(in, chunk, want, from);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return EIO;  // shorter than it was
    for (ssize_t done = 0; done < got;) {
      const std::size_t left = static_cast<std::size_t>(got - done);
      const ssize_t put = to < 0 ? ::write(out, chunk + done, left) : ::pwrite(out, chunk + done, left, to + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return put < 0 ? errno : ENOSPC;
      done += put;
    }
    from += got;
    if (to >= 0) to += got;
    size -= got;
  }
  return 0;
}


bool same_folder(int a, int b) {
  struct stat one {};
  struct stat two {};
  return ::fstat(a, &one) == 0 && ::fstat(b, &two) == 0 && one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

bool same_folder(int held, const std::string& dir) {
  struct stat one {};
  struct stat two {};
  return ::fstat(held, &one) == 0 && ::stat(dir.c_str(), &two) == 0 && one.st_dev == two.st_dev &&
         one.st_ino == two.st_ino;
}

// Where the symbolic links at name (in the current folder) lead it, when
// that is another folder: that folder's full name, else "" (no file, no
// link, a link within the folder, or one that cannot be followed: the
// replacement then fails as a plain open would). Only a name that is not
// there is missing: any other failure to look at it throws Failure.
std::string linked_folder(const std::string& name) {
  std::string at = name;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) {
      if (hop == 0 && errno != ENOENT) fail_errno("look at " + message_quote(name), name, errno);
      break;
    }
    if (!S_ISLNK(info.st_mode)) break;
    char link[PATH_MAX];
    const ssize_t size = ::readlink(at.c_str(), link, sizeof link - 1);
    if (size <= 0) return {};
    const std::string text(link, static_cast<std::size_t>(size));
    at = text.front() == '/' ? text : directory_of(at) + "/" + text;
  }
  if (at == name) return {};
  char* real = ::realpath(directory_of(at).c_str(), nullptr);
  if (real == nullptr) return {};
  const std::string folder = real;
  std::free(real);
  struct stat board {};
  struct stat there {};
  if (::stat(".", &board) != 0 || ::stat(folder.c_str(), &there) != 0) return {};
  return board.st_dev == there.st_dev && board.st_ino == there.st_ino ? std::string() : folder;
}

// Gives the old file at target its second name, aside, replacing what a
// killed run left there. 0 or errno.
int link_aside(int folder, const std::string& target, const std::string& aside) {
  if (::linkat(folder, target.c_str(), folder, aside.c_str(), 0) == 0) return 0;
  if (errno != EEXIST || ::unlinkat(folder, aside.c_str(), 0) != 0) return errno;
  return ::linkat(folder, target.c_str(), folder, aside.c_str(), 0) == 0 ? 0 : errno;
}

// Fails with why the old file at path got no second name aside: where a
// file of another account's stands under that name that this one may not
// remove (a shared sticky folder), it says whose, and what the sysop does.
[[noreturn]] void fail_aside(int folder, const std::string& path, const std::string& aside, int error) {
  struct stat standing {};
  if ((error == EPERM || error == EACCES) && ::fstatat(folder, aside.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0 &&
      standing.st_uid != ::geteuid()) {
    fail("keep the old content of " + message_quote(path), path,
         message_quote(aside) + " stands, a file of account " + std::to_string(standing.st_uid) +
             "'s that this account may not remove (" + std::strerror(error) +
             "), and the import keeps the old file under that name until both files are in place; nothing was "
             "changed: look at it, then remove it");
  }
  fail_errno("keep the old content of " + message_quote(path), path, error);
}

// The old bytes back where they were: those the new content kept stand,
// the rest come from the backup, and the file ends where it ended.
int restore_in_place(BoardFile& file) {
  const int target = file.replacement.handle;
  if (file.backup >= 0) {
    if (const int error = copy_range(file.backup, 0, target, file.kept_prefix, file.old_size - file.kept_prefix)) {
      return error;
    }
  }
  if (::ftruncate(target, file.old_size) != 0) return errno;
  return ::fsync(target) == 0 ? 0 : errno;
}

}  // namespace

BoardFile::~BoardFile() {
  close_quietly(scratch);
  close_quietly(backup);
  close_quietly(folder);
  if (replacement.in_place) {
    // Never cut: the target holds its old bytes, or after a failed undo
    // what is left, which nothing here may shorten further.
    close_quietly(replacement.handle);
    abandon_replacement(replacement);
  } else if (replacement.handle >= 0 || !replacement.temporary.empty()) {
    abandon_replacement(replacement);
  }
}

BoardFile begin_board_file(const std::string& path) {
  BoardFile file;
  file.path = path;
  struct stat before {};
  file.existed = ::stat(path.c_str(), &before) == 0;
  file.replacement = begin_replacement(path);
  // The board file's own hold on its folder, for the undo: the
  // replacement lets go of its hold once the folder is synced.
  file.folder = ::fcntl(file.replacement.folder, F_DUPFD_CLOEXEC, 0);
  if (file.folder < 0) fail_errno("open " + message_quote(path) + " for writing", path, errno);
  if (!file.replacement.in_place) return file;
  struct stat info {};
  if (::fstat(file.replacement.handle, &info) != 0) {
    fail_errno("open " + message_quote(path) + " for writing", path, errno);
  }
  // Seen once: a failing look later must not take a plain file for a FIFO.
  file.regular = S_ISREG(info.st_mode);
  file.old_size = file.regular ? info.st_size : 0;
  if (S_ISREG(info.st_mode) && info.st_nlink > 1) {
    add_notice(message_quote(path) + ": written in place, as it has further hard links");
  }
  file.scratch = make_scratch(file.folder, path);
  return file;
}

void write_board_file(BoardFile& file, std::string_view bytes) {
  write_all(file.replacement.in_place ? file.scratch : file.replacement.handle, bytes, file.path);
  file.new_size += static_cast<off_t>(bytes.size());
}

off_t keep_old_bytes(BoardFile& file) {
  const std::string& path = file.path;
  const int reader = ::openat(file.folder, file.replacement.target.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader < 0) fail_errno("open " + message_quote(path) + " for reading", path, errno);
  struct stat info {};
  int error = ::fstat(reader, &info) == 0 ? 0 : errno;
  if (error == 0 && !S_ISREG(info.st_mode)) error = EINVAL;
  if (error == 0 && !file.replacement.in_place) {
    error = copy_range(reader, 0, file.replacement.handle, 0, info.st_size);
    // The copy went in with pwrite; what follows goes after it.
    if (error == 0 && ::lseek(file.replacement.handle, info.st_size, SEEK_SET) < 0) error = errno;
  }
  ::close(reader);
  if (error) fail_errno("read " + message_quote(path), path, error);
  file.kept_prefix = info.st_size;
  file.new_size += info.st_size;
  return info.st_size;
}

void make_ready(BoardFile& file) {
  const std::string& path = file.path;
  if (!file.replacement.in_place) {
    if (::fsync(file.replacement.handle) != 0) fail_errno("write the new " + message_quote(path), path, errno);
    return;
  }
  const int target = file.replacement.handle;
  if (!file.regular) return;  // a device or a FIFO keeps nothing to restore
  struct stat now {};
  if (::fstat(target, &now) != 0) fail_errno("read " + message_quote(path), path, errno);
  if (now.st_size != file.old_size || file.kept_prefix > file.old_size) {
    fail("write " + message_quote(path), path, "it changed while the import read it");
  }
  if (file.new_size > file.old_size) {
    // The blocks the new content needs, before a byte of it goes in:
    // where the file system can tell, a full disk fails here.
    if (::fallocate(target, FALLOC_FL_KEEP_SIZE, file.old_size, file.new_size - file.old_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
      fail_errno("write " + message_quote(path), path, errno);
    }
  }
  if (file.kept_prefix < file.old_size) {
    const int reader = ::openat(file.folder, file.replacement.target.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) fail_errno("keep the old content of " + message_quote(path), path, errno);
    file.backup = make_scratch(file.folder, path);
    int error = copy_range(reader, file.kept_prefix, file.backup, 0, file.old_size - file.kept_prefix);
    if (error == 0 && ::fsync(file.backup) != 0 && errno != EINVAL) error = errno;
    ::close(reader);
    if (error) fail_errno("keep the old content of " + message_quote(path), path, error);
  }
}

void put_in_place(BoardFile& file, FolderSyncs& syncs, bool undo_needed) {
  const std::string& path = file.path;
  Replacement& replacement = file.replacement;
  if (replacement.in_place) {
    const int target = replacement.handle;
    int error = 0;
    if (!file.regular) {
      error = copy_range(file.scratch, 0, target, -1, file.new_size);
    } else {
      // Another program, which takes no lock, may have cut or grown it
      // since it was checked: seen here, before its first byte changes.
      struct stat now {};
      if (::fstat(target, &now) != 0) fail_errno("write " + message_quote(path), path, errno);
      if (now.st_size != file.old_size) {
        fail("write " + message_quote(path), path,
             "it changed after the import read it (another program wrote it); nothing was changed: run the import "
             "again");
      }
      error = copy_range(file.scratch, 0, target, file.kept_prefix, file.new_size - file.kept_prefix);
      if (error == 0 && ::ftruncate(target, file.new_size) != 0) error = errno;
      if (error == 0 && ::fsync(target) != 0) error = errno;
      if (error != 0) {
        if (const int again = restore_in_place(file)) {
          fail("write " + message_quote(path), path,
               std::string(std::strerror(error)) + ", and its old content could not be put back: " +
                   std::strerror(again));
        }
      }
    }
    if (error != 0) fail_errno("write " + message_quote(path), path, error);
    file.put = true;
    return;
  }
  if (file.existed) {
    // The old file keeps a second name until the end, so that a later
    // step's failure can give it back (the journal may have made it).
    int error = 0;
    if (file.aside.empty()) {
      const std::string name = aside_name(replacement.target);
      error = link_aside(file.folder, replacement.target, name);
      if (error == 0) file.aside = name;
    }
    if (file.aside.empty() && undo_needed) {
      abandon_replacement(replacement);
      fail_aside(file.folder, path, aside_name(replacement.target), error);
    }
  }
  try {
    commit_replacement(replacement, path, &syncs);
  } catch (const Failure&) {
    if (!file.aside.empty()) ::unlinkat(file.folder, std::exchange(file.aside, std::string()).c_str(), 0);
    throw;
  }
  file.put = true;
}

void undo_put(BoardFile& file) {
  if (!file.put) return;
  const std::string& path = file.path;
  if (file.replacement.in_place) {
    if (file.regular) {
      if (const int error = restore_in_place(file)) {
        fail_errno("put the old content of " + message_quote(path) + " back", path, error);
      }
    }
  } else if (!file.aside.empty()) {
    if (::renameat(file.folder, file.aside.c_str(), file.folder, file.replacement.target.c_str()) != 0) {
      fail("put the old content of " + message_quote(path) + " back", path,
           std::string(std::strerror(errno)) + "; it is kept as " + message_quote(file.aside));
    }
    file.aside.clear();
  } else if (!file.existed) {
    if (::unlinkat(file.folder, file.replacement.target.c_str(), 0) != 0) {
      fail_errno("remove the new " + message_quote(path), path, errno);
    }
  } else {
    fail("put the old content of " + message_quote(path) + " back", path, "no second name of it could be kept");
  }
  file.put = false;
}

void finish_board_file(BoardFile& file) {
  if (!file.aside.empty()) {
    const std::string aside = std::exchange(file.aside, std::string());
    // Synced too, so that a power cut after the run leaves no copy behind.
    if ((::unlinkat(file.folder, aside.c_str(), 0) != 0 && errno != ENOENT) || sync_handle(file.folder) != 0) {
      add_notice(message_quote(aside) + ", the old copy of " + message_quote(file.path) +
                 ", could not be removed for good (" + std::strerror(errno) + "): the next import removes it");
    }
  }
  close_quietly(file.scratch);
  close_quietly(file.backup);
  if (file.replacement.in_place && file.replacement.handle >= 0) {
    // Synced already: a failing close loses nothing that is not on the disk.
    if (::close(std::exchange(file.replacement.handle, -1)) != 0) {
      add_notice(message_quote(file.path) + ": closing it after the write failed (" + std::strerror(errno) + ")");
    }
  }
}

FileIdentity identify_board_file(const std::string& path) {
  FileIdentity identity;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return identity;
    fail_errno("look at " + message_quote(path), path, errno);
  }
  identity.exists = true;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = info.st_size;
  identity.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return identity;
}

void confirm_unchanged(const std::string& path, const FileIdentity& seen) {
  const FileIdentity now = identify_board_file(path);
  if (now.exists != seen.exists || now.device != seen.device || now.inode != seen.inode || now.size != seen.size ||
      now.modified_ns != seen.modified_ns) {
    fail("write " + message_quote(path), path,
         "it changed after the import read it (another program wrote it); nothing was changed: run the import again");
  }
}

bool journal_entry(BoardFile& file, int board, JournalEntry& entry) {
  const std::string& path = file.path;
  entry.target = path;
  struct stat named {};
  if (::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
    fail("write " + message_quote(path), path,
         "it is a symbolic link, and an import's undo journal restores only the board's own files, never through "
         "a link; nothing was changed: put the file itself in the board's folder in place of the link");
  }
  struct stat info {};
  if (!file.existed) {
    // The new file, once renamed in: the one to remove.
    if (::fstat(file.replacement.handle, &info) != 0) fail_errno("write " + message_quote(path), path, errno);
    entry.undo = JournalUndo::absent;
    entry.old_size = static_cast<std::uint64_t>(info.st_size);
    entry.device = static_cast<std::uint64_t>(info.st_dev);
    entry.inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
  }
  if (file.replacement.in_place) {
    if (!file.regular) return false;
    if (::fstat(file.replacement.handle, &info) != 0) fail_errno("write " + message_quote(path), path, errno);
    entry.undo = JournalUndo::bytes;
    entry.device = static_cast<std::uint64_t>(info.st_dev);
    entry.inode = static_cast<std::uint64_t>(info.st_ino);
    entry.old_size = static_cast<std::uint64_t>(file.old_size);
    entry.kept_prefix = static_cast<std::uint64_t>(file.kept_prefix);
    entry.tail_size = entry.old_size - entry.kept_prefix;
    entry.tail_from = file.backup;
    entry.tail_at = 0;
    return true;
  }
  // Replaced: the old file under a second name beside it.
  const std::string aside = aside_name(file.replacement.target);
  int error = same_folder(file.folder, board) && file.replacement.target == path ? 0 : EXDEV;
  if (error == 0) error = link_aside(file.folder, file.replacement.target, aside);
  if (error != 0 && error != EXDEV) fail_aside(file.folder, path, aside, error);
  if (error == 0 && ::fstatat(file.folder, aside.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) error = errno;
  if (error != 0) fail_errno("keep the old content of " + message_quote(path), path, error);
  file.aside = aside;
  entry.undo = JournalUndo::aside;
  entry.aside = aside;
  entry.old_size = static_cast<std::uint64_t>(info.st_size);
  entry.device = static_cast<std::uint64_t>(info.st_dev);
  entry.inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}


BoardLock lock_board(const std::string& shown, bool& recovered) {
  BoardLock lock;
  lock.hold = hold_folder_open(".");
  wait_for_board_lock(lock.hold, shown, "quoxel-import");
  recovered = false;
  {
    InterruptsBlocked held;
    recovered = carry_out_journal(lock.hold.handle);
    remove_aside_leftovers(lock.hold.handle);
    remove_fixed_leftovers(lock.hold);
  }
  // A board file reached through a link is replaced in the folder the link
  // leads to, whose lock another board's import (sharing the file) takes:
  // that lock too, before the file is read, however long it is held.
  for (const char* name : {quote_file_name, config_file_name}) {
    const std::string folder = linked_folder(name);
    if (folder.empty()) continue;
    bool known = false;
    for (const HeldFolderLock& other : lock.linked) known = known || same_folder(other.handle, folder);
    if (known) continue;
    lock.linked.push_back(hold_folder_open(folder));
    wait_for_board_lock(lock.linked.back(), folder, "quoxel-import");
  }
  return lock;
}

void put_board_files(BoardFile& first, BoardFile* second) {
  // The interrupting signals wait while the files are put in place, so that
  // a Ctrl-C or a stop cannot land between the two.
  InterruptsBlocked held;
  const int board = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (board < 0) fail_errno("open the board's folder", ".", errno);
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close_board{board};
  commit_board_files(first, second, board);
}

void drop_aside(BoardFile& file) { ::unlinkat(file.folder, std::exchange(file.aside, std::string()).c_str(), 0); }

void sync_after_undo(const BoardFile& file) {
  if (file.folder >= 0) (void)::fsync(file.folder);
}

}  // namespace quoxel
