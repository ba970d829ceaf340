// SPDX-License-Identifier: MIT
// A preloaded library for the tests, never for the program itself: it
// records the file system calls a run makes and makes one of them fail, the
// way storage libraries test their failure paths.
//
//   QUOXEL_FAULT_LOG=path          one line per call: "<call> <result> <detail>"
//   QUOXEL_FAULT=<call>:<n>:<errno> the n-th call of that kind (from 1) fails
//                                  with that errno, without being made
//   QUOXEL_FAULT_SIGNAL=<call>:<n>:<signal>
//                                  right before the n-th call of that kind,
//                                  the process sends itself that signal
//                                  (SIGINT, SIGTERM or SIGHUP; SIGKILL, to
//                                  end it there outright; SIGSTOP, to hold
//                                  it there until a SIGCONT)
//   QUOXEL_FAULT_NO_TMPFILE=1      every O_TMPFILE open fails with
//                                  EOPNOTSUPP, as on a file system without it
//   QUOXEL_FAULT_FAST_CLOCK=1      the monotonic clock runs a thousand times
//                                  fast, so that the error trap's five-second
//                                  wait takes milliseconds
//   QUOXEL_FAULT_NO_MAP=1          every mapping of a megabyte or more of
//                                  a file fails with ENODEV, as on a file
//                                  system that maps nothing
//   QUOXEL_FAULT_CUT_AT_MAP=<n>    right after the n-th mapping of a file of
//                                  a megabyte or more, the file is cut to
//                                  100 bytes past the mapping's start, as a
//                                  sysop rewriting it would
//   QUOXEL_FAULT_RESIZE=<n>:<size>:<path>
//                                  right before the n-th open of the name
//                                  path ends in, the file at path is cut or
//                                  grown (with zeros) to size bytes, as
//                                  another writer would
//   QUOXEL_FAULT_RESIZE=<n>@<name>:<size>:<path>
//                                  the same, right before the n-th open of
//                                  the name name (another file's); up to
//                                  four of either form, separated by commas,
//                                  each counting its own opens
//   QUOXEL_FAULT_REWRITE=<n>:<name>:<seconds>:<path>
//                                  right before the n-th open of a path that
//                                  ends in name, every lowercase ASCII letter
//                                  of the file at path is made uppercase in
//                                  place (its size kept), and its time of
//                                  change set to the old one plus seconds
//                                  and a nanosecond (0: the same second), as
//                                  another writer's edit would
//
// Calls: open (open, open64, openat, openat64), write, fsync, close, rename
// (rename, renameat), linkat, fchown, flock, ftruncate, pwrite (pwrite,
// pwrite64), unlink (unlink, unlinkat).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Call {
  call_open,
  call_write,
  call_fsync,
  call_close,
  call_rename,
  call_linkat,
  call_fchown,
  call_flock,
  call_ftruncate,
  call_pwrite,
  call_unlink,
  call_kinds
};

constexpr const char* call_names[call_kinds] = {"open",   "write",  "fsync",     "close",  "rename", "linkat",
                                                "fchown", "flock",  "ftruncate", "pwrite", "unlink"};

struct SignalName {
  const char* name;
  int value;
};

constexpr SignalName signal_names[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
                                         {"SIGKILL", SIGKILL}, {"SIGSTOP", SIGSTOP}};

struct ErrnoName {
  const char* name;
  int value;
};

constexpr ErrnoName errno_names[] = {
    {"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EACCES", EACCES}, {"EPERM", EPERM},         {"EXDEV", EXDEV},
    {"EBUSY", EBUSY},   {"EROFS", EROFS}, {"EINTR", EINTR},   {"EOPNOTSUPP", EOPNOTSUPP}, {"EDQUOT", EDQUOT},
};

struct Resize {
  long nth = 0;
  long long to = 0;
  char path[4096] = {};
  char trigger[256] = {};
  const char* name = nullptr;  // the name whose open it comes before, or nullptr: none planned
  long seen = 0;
};

struct Plan {
  bool read = false;
  int call = -1;  // the kind that fails, or -1
  long nth = 0;
  int error = 0;
  int signal_call = -1;  // the kind before which a signal comes, or -1
  long signal_nth = 0;
  int signal_number = 0;
  bool no_tmpfile = false;
  bool fast_clock = false;
  bool no_map = false;
  long cut_at_map = 0;
  long maps_seen = 0;
  Resize resizes[4];
  long rewrite_nth = 0;
  char rewrite_name[256] = {};
  long long rewrite_seconds = 0;
  char rewrite_path[4096] = {};
  long rewrite_seen = 0;
  int log = -1;
  long seen[call_kinds] = {};
};

Plan& plan() {
  static Plan p;
  if (!p.read) {
    p.read = true;
    if (const char* fault = std::getenv("QUOXEL_FAULT")) {
      char kind[32] = {};
      char error[32] = {};
      long nth = 0;
      if (std::sscanf(fault, "%31[a-z]:%ld:%31[A-Z]", kind, &nth, error) == 3) {
        for (int c = 0; c < call_kinds; ++c) {
          if (std::strcmp(kind, call_names[c]) == 0) p.call = c;
        }
        for (const ErrnoName& e : errno_names) {
          if (std::strcmp(error, e.name) == 0) p.error = e.value;
        }
        p.nth = nth;
      }
    }
    if (const char* signal = std::getenv("QUOXEL_FAULT_SIGNAL")) {
      char kind[32] = {};
      char name[32] = {};
      long nth = 0;
      if (std::sscanf(signal, "%31[a-z]:%ld:%31[A-Z]", kind, &nth, name) == 3) {
        for (int c = 0; c < call_kinds; ++c) {
          if (std::strcmp(kind, call_names[c]) == 0) p.signal_call = c;
        }
        for (const SignalName& s : signal_names) {
          if (std::strcmp(name, s.name) == 0) p.signal_number = s.value;
        }
        p.signal_nth = nth;
      }
    }
    const char* no_tmpfile = std::getenv("QUOXEL_FAULT_NO_TMPFILE");
    p.no_tmpfile = no_tmpfile && *no_tmpfile == '1';
    const char* fast_clock = std::getenv("QUOXEL_FAULT_FAST_CLOCK");
    p.fast_clock = fast_clock && *fast_clock == '1';
    const char* no_map = std::getenv("QUOXEL_FAULT_NO_MAP");
    p.no_map = no_map && *no_map == '1';
    if (const char* cut = std::getenv("QUOXEL_FAULT_CUT_AT_MAP")) p.cut_at_map = std::atol(cut);
    const char* resize = std::getenv("QUOXEL_FAULT_RESIZE");
    for (Resize& r : p.resizes) {
      if (!resize || !*resize) break;
      if (std::sscanf(resize, "%ld@%255[^:]:%lld:%4095[^,]", &r.nth, r.trigger, &r.to, r.path) == 4) {
        r.name = r.trigger;
      } else if (std::sscanf(resize, "%ld:%lld:%4095[^,]", &r.nth, &r.to, r.path) == 3) {
        const char* slash = std::strrchr(r.path, '/');
        r.name = slash ? slash + 1 : r.path;
      }
      resize = std::strchr(resize, ',');
      if (resize) ++resize;
    }
    if (const char* rewrite = std::getenv("QUOXEL_FAULT_REWRITE")) {
      if (std::sscanf(rewrite, "%ld:%255[^:]:%lld:%4095s", &p.rewrite_nth, p.rewrite_name, &p.rewrite_seconds,
                      p.rewrite_path) != 4) {
        p.rewrite_nth = 0;
      }
    }
    if (const char* log = std::getenv("QUOXEL_FAULT_LOG")) {
      // The raw call, so that the log does not record itself.
      p.log = static_cast<int>(syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    }
  }
  return p;
}

void record(Call call, long result, int error, const char* detail) {
  Plan& p = plan();
  if (p.log < 0) return;
  char line[4200];
  const int size = result < 0 ? std::snprintf(line, sizeof line, "%s -%s %s\n", call_names[call], std::strerror(error), detail)
                              : std::snprintf(line, sizeof line, "%s %ld %s\n", call_names[call], result, detail);
  if (size > 0) syscall(SYS_write, p.log, line, static_cast<std::size_t>(size) < sizeof line ? size : sizeof line - 1);
}

// Counts the call; true when it is the one to fail (errno is then set).
// Sends the planned signal first when it is the one it comes before.
bool injected(Call call) {
  Plan& p = plan();
  const long nth = ++p.seen[call];
  if (p.signal_call == call && nth == p.signal_nth && p.signal_number != 0) {
    const int error = errno;
    ::raise(p.signal_number);
    errno = error;
  }
  if (p.call != call || nth != p.nth) return false;
  errno = p.error;
  return true;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool refused_tmpfile(int flags) {
  if (!plan().no_tmpfile || (flags & O_TMPFILE) != O_TMPFILE) return false;
  errno = EOPNOTSUPP;
  return true;
}

// Resizes each planned file before the planned open of its name. Raw
// calls, so that the log does not record them.
void resize_before_open(const char* path) {
  const char* slash = std::strrchr(path, '/');
  for (Resize& r : plan().resizes) {
    if (!r.name || std::strcmp(slash ? slash + 1 : path, r.name) != 0 || ++r.seen != r.nth) continue;
    const int error = errno;
    const long fd = syscall(SYS_openat, AT_FDCWD, r.path, O_WRONLY | O_CLOEXEC);
    if (fd < 0 || next<int (*)(int, off64_t)>("ftruncate64")(static_cast<int>(fd), r.to) != 0) std::abort();
    syscall(SYS_close, fd);
    errno = error;
  }
}

// Another writer's edit of the planned file before the planned open: its
// letters made uppercase, its size kept, its time of change moved on by
// the planned seconds and a nanosecond. Raw or unrecorded calls, so that
// the log does not record them nor count them.
void rewrite_before_open(const char* path) {
  Plan& p = plan();
  if (p.rewrite_nth == 0) return;
  const std::size_t length = std::strlen(path);
  const std::size_t name_length = std::strlen(p.rewrite_name);
  if (length < name_length || std::strcmp(path + length - name_length, p.rewrite_name) != 0 ||
      ++p.rewrite_seen != p.rewrite_nth) {
    return;
  }
  const int error = errno;
  const long fd = syscall(SYS_openat, AT_FDCWD, p.rewrite_path, O_RDWR | O_CLOEXEC);
  struct stat before {};
  static char bytes[1 << 20];
  if (fd < 0 || ::fstat(static_cast<int>(fd), &before) != 0) std::abort();
  const ssize_t got = ::pread(static_cast<int>(fd), bytes, sizeof bytes, 0);
  if (got < 0) std::abort();
  for (ssize_t i = 0; i < got; ++i) {
    if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<char>(bytes[i] - 'a' + 'A');
  }
  if (next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(static_cast<int>(fd), bytes,
                                                                    static_cast<size_t>(got), 0) != got) {
    std::abort();
  }
  struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  times[1].tv_sec += static_cast<time_t>(p.rewrite_seconds);
  times[1].tv_nsec += times[1].tv_nsec == 999'999'999 ? -1 : 1;
  if (::futimens(static_cast<int>(fd), times) != 0) std::abort();
  syscall(SYS_close, fd);
  errno = error;
}

int open_through(const char* name, int dir, const char* path, int flags, mode_t mode, bool at) {
  resize_before_open(path);
  rewrite_before_open(path);
  char detail[4100];
  std::snprintf(detail, sizeof detail, "%s%s", path, (flags & O_TMPFILE) == O_TMPFILE ? " O_TMPFILE" : "");
  if (injected(call_open) || refused_tmpfile(flags)) {
    const int error = errno;
    record(call_open, -1, error, detail);
    errno = error;
    return -1;
  }
  int result;
  if (at) {
    result = next<int (*)(int, const char*, int, ...)>(name)(dir, path, flags, mode);
  } else {
    result = next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
  }
  const int error = errno;
  record(call_open, result, error, detail);
  errno = error;
  return result;
}

mode_t mode_of(int flags, va_list& args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

template <typename Function, typename... Args>
long pass(Call call, const char* name, const char* detail, Args... args) {
  if (injected(call)) {
    const int error = errno;
    record(call, -1, error, detail);
    errno = error;
    return -1;
  }
  const long result = next<Function>(name)(args...);
  const int error = errno;
  record(call, result, error, detail);
  errno = error;
  return result;
}

void fd_detail(int fd, char* buffer, std::size_t size) { std::snprintf(buffer, size, "%d", fd); }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_through("open", AT_FDCWD, path, flags, mode, false);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_through("open64", AT_FDCWD, path, flags, mode, false);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_through("openat", dir, path, flags, mode, true);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_through("openat64", dir, path, flags, mode, true);
}

int __open_2(const char* path, int flags) { return open_through("open", AT_FDCWD, path, flags, 0, false); }
int __open64_2(const char* path, int flags) { return open_through("open64", AT_FDCWD, path, flags, 0, false); }

ssize_t write(int fd, const void* bytes, size_t size) {
  char detail[32];
  fd_detail(fd, detail, sizeof detail);
  return pass<ssize_t (*)(int, const void*, size_t)>(call_write, "write", detail, fd, bytes, size);
}

int fsync(int fd) {
  char detail[32];
  fd_detail(fd, detail, sizeof detail);
  return static_cast<int>(pass<int (*)(int)>(call_fsync, "fsync", detail, fd));
}

int close(int fd) {
  char detail[32];
  fd_detail(fd, detail, sizeof detail);
  // A close that fails has still let the descriptor go, as on Linux.
  if (injected(call_close)) {
    const int error = errno;
    next<int (*)(int)>("close")(fd);
    record(call_close, -1, error, detail);
    errno = error;
    return -1;
  }
  const int result = next<int (*)(int)>("close")(fd);
  const int error = errno;
  record(call_close, result, error, detail);
  errno = error;
  return result;
}

int rename(const char* from, const char* to) {
  char detail[8200];
  std::snprintf(detail, sizeof detail, "%s %s", from, to);
  return static_cast<int>(pass<int (*)(const char*, const char*)>(call_rename, "rename", detail, from, to));
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  char detail[8200];
  std::snprintf(detail, sizeof detail, "%s %s", from, to);
  return static_cast<int>(
      pass<int (*)(int, const char*, int, const char*)>(call_rename, "renameat", detail, from_dir, from, to_dir, to));
}

int flock(int fd, int operation) {
  char detail[32];
  fd_detail(fd, detail, sizeof detail);
  return static_cast<int>(pass<int (*)(int, int)>(call_flock, "flock", detail, fd, operation));
}

int ftruncate(int fd, off_t length) {
  char detail[64];
  std::snprintf(detail, sizeof detail, "%d %lld", fd, static_cast<long long>(length));
  return static_cast<int>(pass<int (*)(int, off_t)>(call_ftruncate, "ftruncate", detail, fd, length));
}

#if defined(__USE_LARGEFILE64)
int ftruncate64(int fd, off64_t length) {
  char detail[64];
  std::snprintf(detail, sizeof detail, "%d %lld", fd, static_cast<long long>(length));
  return static_cast<int>(pass<int (*)(int, off64_t)>(call_ftruncate, "ftruncate64", detail, fd, length));
}
#endif

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  char detail[64];
  std::snprintf(detail, sizeof detail, "%d %lld", fd, static_cast<long long>(offset));
  return pass<ssize_t (*)(int, const void*, size_t, off_t)>(call_pwrite, "pwrite", detail, fd, bytes, size, offset);
}

#if defined(__USE_LARGEFILE64)
ssize_t pwrite64(int fd, const void* bytes, size_t size, off64_t offset) {
  char detail[64];
  std::snprintf(detail, sizeof detail, "%d %lld", fd, static_cast<long long>(offset));
  return pass<ssize_t (*)(int, const void*, size_t, off64_t)>(call_pwrite, "pwrite64", detail, fd, bytes, size,
                                                             offset);
}
#endif

int unlink(const char* path) {
  return static_cast<int>(pass<int (*)(const char*)>(call_unlink, "unlink", path, path));
}

int unlinkat(int dir, const char* path, int flags) {
  return static_cast<int>(pass<int (*)(int, const char*, int)>(call_unlink, "unlinkat", path, dir, path, flags));
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  char detail[8200];
  std::snprintf(detail, sizeof detail, "%s %s", from, to);
  return static_cast<int>(pass<int (*)(int, const char*, int, const char*, int)>(call_linkat, "linkat", detail, from_dir,
                                                                                 from, to_dir, to, flags));
}

int clock_gettime(clockid_t clock, struct timespec* now) {
  const int result = next<int (*)(clockid_t, struct timespec*)>("clock_gettime")(clock, now);
  if (result != 0 || clock != CLOCK_MONOTONIC || !plan().fast_clock) return result;
  // Scaled from the first reading on, so that the clock starts where it is.
  static long long first = -1;
  const long long real = static_cast<long long>(now->tv_sec) * 1'000'000'000LL + now->tv_nsec;
  if (first < 0) first = real;
  const long long fast = first + (real - first) * 1000;
  now->tv_sec = static_cast<time_t>(fast / 1'000'000'000LL);
  now->tv_nsec = static_cast<long>(fast % 1'000'000'000LL);
  return 0;
}

// Cuts the file open at fd, which may be open for reading only, to size.
// Raw calls, so that the log does not record them.
static void cut_file(int fd, long long size) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int error = errno;
  const long writable = syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CLOEXEC);
  if (writable >= 0) {
    if (next<int (*)(int, off64_t)>("ftruncate64")(static_cast<int>(writable), size) != 0) std::abort();
    syscall(SYS_close, writable);
  }
  errno = error;
}

// Counts a file's mapping of a megabyte or more, and cuts the file after the
// planned one. The plan is read only for such a mapping: the sanitizers map
// memory before the environment can be read.
static void after_mapping(void* result, size_t length, int fd, long long offset) {
  if (result != MAP_FAILED && fd >= 0 && length >= (1u << 20) && ++plan().maps_seen == plan().cut_at_map) {
    cut_file(fd, offset + 100);
  }
}

// Whether a mapping is to fail as refused by the file system. The plan is
// read only for a file's mapping of a megabyte or more, as in after_mapping.
static bool refused_mapping(size_t length, int flags, int fd) {
  if (fd < 0 || (flags & MAP_ANONYMOUS) || length < (1u << 20) || !plan().no_map) return false;
  errno = ENODEV;
  return true;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  if (refused_mapping(length, flags, fd)) return MAP_FAILED;
  void* result = next<void* (*)(void*, size_t, int, int, int, off_t)>("mmap")(address, length, protection, flags, fd,
                                                                             offset);
  after_mapping(result, length, fd, offset);
  return result;
}

#if defined(__USE_LARGEFILE64)
void* mmap64(void* address, size_t length, int protection, int flags, int fd, off64_t offset) {
  if (refused_mapping(length, flags, fd)) return MAP_FAILED;
  void* result = next<void* (*)(void*, size_t, int, int, int, off64_t)>("mmap64")(address, length, protection, flags,
                                                                                 fd, offset);
  after_mapping(result, length, fd, offset);
  return result;
}
#endif

int fchown(int fd, uid_t owner, gid_t group) {
  char detail[32];
  fd_detail(fd, detail, sizeof detail);
  return static_cast<int>(pass<int (*)(int, uid_t, gid_t)>(call_fchown, "fchown", detail, fd, owner, group));
}

}  // extern "C"
