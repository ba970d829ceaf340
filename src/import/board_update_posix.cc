// SPDX-License-Identifier: MIT
#include "import/board_update.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/failure.h"
#include "base/held_temporary.h"
#include "base/held_temporary_posix.h"
#include "base/file_handle.h"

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

bool is_regular(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// A fresh name of the replacement's temporary pattern, so that what a run
// killed outright leaves is known for what it is.
std::string fresh_name() {
  static std::uint64_t pick = static_cast<std::uint64_t>(std::time(nullptr)) ^
                              (static_cast<std::uint64_t>(::getpid()) << 32) ^ reinterpret_cast<std::uintptr_t>(&pick);
  return next_temporary_name(pick);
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
  file.old_size = S_ISREG(info.st_mode) ? info.st_size : 0;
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
  if (!is_regular(target)) return;  // a device or a FIFO keeps nothing to restore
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
    if (!is_regular(target)) {
      error = copy_range(file.scratch, 0, target, -1, file.new_size);
    } else {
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
    // step's failure can give it back.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && file.aside.empty() && error == EEXIST; ++attempt) {
      const std::string name = fresh_name();
      if (::linkat(file.folder, replacement.target.c_str(), file.folder, name.c_str(), 0) == 0) {
        file.aside = name;
      } else {
        error = errno;
      }
    }
    if (file.aside.empty() && undo_needed) {
      abandon_replacement(replacement);
      fail_errno("keep the old content of " + message_quote(path), path, error);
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
    if (is_regular(file.replacement.handle)) {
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
  if (!file.aside.empty()) ::unlinkat(file.folder, std::exchange(file.aside, std::string()).c_str(), 0);
  close_quietly(file.scratch);
  close_quietly(file.backup);
  if (file.replacement.in_place && file.replacement.handle >= 0) {
    // Synced already: a failing close loses nothing that is not on the disk.
    if (::close(std::exchange(file.replacement.handle, -1)) != 0) {
      add_notice(message_quote(file.path) + ": closing it after the write failed (" + std::strerror(errno) + ")");
    }
  }
}

void put_board_files(BoardFile& first, BoardFile* second) {
  // The interrupting signals wait while the files are put in place, so that
  // a Ctrl-C or a stop cannot land between the two.
  InterruptsBlocked held;
  FolderSyncs syncs;
  put_in_place(first, syncs, second != nullptr);
  try {
    if (second) put_in_place(*second, syncs, false);
    sync_folders(syncs);
  } catch (const Failure&) {
    try {
      if (second) undo_put(*second);
      undo_put(first);
    } catch (const Failure& undo) {
      throw Failure{undo.action, undo.path, undo.reason + ", after a later step failed"};
    }
    // The old names stand; only their way to the disk is in doubt, as
    // the failure about to be reported says.
    for (const BoardFile* file : {&first, second}) {
      if (file && file->folder >= 0) (void)::fsync(file->folder);
    }
    throw;
  }
  finish_board_file(first);
  if (second) finish_board_file(*second);
}

}  // namespace quoxel
