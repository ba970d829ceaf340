#include "input/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <utility>

#include "input/failure.h"

namespace quoxel {
namespace {

constexpr int max_link_hops = 40;

std::string base_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void fail_open(const std::string& path, int error) {
  fail_errno("open " + path + " for writing", path, error);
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

int open_in_place(const std::string& target, const std::string& path) {
  const int handle = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (handle < 0) fail_open(path, errno);
  return handle;
}

// A new file beside target, created exclusively and with mode 0666 so that
// the umask applies as it would to a plain create. errno tells a failure.
int create_temporary(const std::string& target, std::string& name) {
  // O_EXCL makes the name safe; the number only has to make a clash rare.
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t pick = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
  const std::string stem = directory_of(target) + "/." + base_name_of(target) + ".quoxel-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    pick = pick * 6364136223846793005ULL + 1442695040888963407ULL;
    name = stem + std::to_string((pick >> 33) % 1000000000ULL);
    const int handle = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle >= 0 || errno != EEXIST) return handle;
  }
  return -1;
}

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
    return replacement;
  }
  if (exists) {
    // Fail now where a plain open would: a read-only file, no right to write.
    const int probe = ::open(replacement.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) fail_open(path, errno);
    ::close(probe);
  }

  const int handle = create_temporary(replacement.target, replacement.temporary);
  if (handle < 0) {
    const int error = errno;
    // The directory takes no new file, but the file itself may be written.
    if (exists && (error == EACCES || error == EPERM)) {
      replacement.temporary.clear();
      replacement.handle = open_in_place(replacement.target, path);
      return replacement;
    }
    fail_open(path, error);
  }
  replacement.handle = handle;
  if (exists) {
    ::fchmod(handle, existing.st_mode & 07777);
    (void)!::fchown(handle, existing.st_uid, existing.st_gid);  // allowed to root only, mostly
  }
  return replacement;
}

void commit_replacement(Replacement& replacement, const std::string& path) {
  const int handle = std::exchange(replacement.handle, -1);
  if (replacement.temporary.empty()) {
    if (::close(handle) != 0) fail_errno("close " + path, path, errno);
    return;
  }
  const auto give_up = [&](const char* action, int error) {
    ::unlink(replacement.temporary.c_str());
    fail_errno(std::string(action) + " " + path, path, error);
  };
  if (::fsync(handle) != 0) {
    const int error = errno;
    ::close(handle);
    give_up("write", error);
  }
  if (::close(handle) != 0) give_up("close", errno);
  if (::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) give_up("replace", errno);
  replacement.temporary.clear();
}

void abandon_replacement(Replacement& replacement) {
  if (replacement.handle >= 0) ::close(std::exchange(replacement.handle, -1));
  if (!replacement.temporary.empty()) ::unlink(replacement.temporary.c_str());
  replacement.temporary.clear();
}

}  // namespace quoxel
