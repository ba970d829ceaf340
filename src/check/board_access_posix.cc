// SPDX-License-Identifier: MIT
#include "check/board_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/failure.h"
#include "base/file_replacement.h"
#include "input/text_file.h"

namespace quoxel {
namespace {

// Answers each question by asking the system anew about the path. Rights go through may; the two
// content checks open the file, make sure by is_regular that it is a plain one, and answer false
// when they cannot look. screen_place_note compares the screen's real folder with the current one,
// so the board's folder must be current by then.
constexpr unsigned char ctrl_z = 0x1A;

// AT_EACCESS asks for the effective ids, which a real open is judged by; plain access() would use
// the real ones.
bool may(const std::string& path, int mode) { return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0; }

// The folder that a run's open of path would write in, its links followed
// (a link may name a screen not yet there); empty when it cannot be told.
std::string real_folder_of(const std::string& path) {
  std::string target = path;
  // The bound ends a loop of links.
  for (int hop = 0; hop < 40; ++hop) {
    char link[PATH_MAX];
    const ssize_t size = ::readlink(target.c_str(), link, sizeof link - 1);
    // readlink fails on a name that is no link or is not there, which ends the chain.
    if (size <= 0) break;
    const std::string named(link, static_cast<std::size_t>(size));
    // A relative link counts from its own folder: /bbs/Q.ASC naming ../out/Q.ASC gives
    // /bbs/../out/Q.ASC.
    target = named.front() == '/' ? named : directory_of(target) + "/" + named;
  }
  // Only the folder is resolved, as realpath would fail on a missing screen.
  char* folder = ::realpath(directory_of(target).c_str(), nullptr);
  if (!folder) return {};
  const std::string found = folder;
  std::free(folder);
  return found;
}

std::string current_folder() {
  char* here = ::realpath(".", nullptr);
  if (!here) return {};
  const std::string folder = here;
  std::free(here);
  return folder;
}

bool inside(const std::string& folder, const std::string& board) {
  // The added slash keeps /bbs2 out of /bbs. The root is tested apart, since "//" would begin no
  // real path.
  return folder == board || board == "/" || folder.starts_with(board + "/");
}

}  // namespace

void write_error_line(const std::string& line) {
  const std::string whole = line + "\n";
  (void)!::write(STDERR_FILENO, whole.data(), whole.size());
}

bool starts_as_utf16_file(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char first[2];
  ssize_t got = 0;
  if (is_regular(fd)) {
    do {
      got = ::pread(fd, first, sizeof first, 0);
    } while (got < 0 && errno == EINTR);
  }
  ::close(fd);  // read only: nothing of it can be lost
  // A file shorter than two bytes, or one not read, leaves got unequal to 2.
  return got == sizeof first && starts_as_utf16({first, sizeof first});
}

bool has_bare_lf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool found = false;
  if (is_regular(fd)) {
    unsigned char chunk[65536];
    // Kept across chunks, so a CR that ends one and an LF that begins the next still count as a
    // pair.
    unsigned char before = 0;
    std::size_t total = 0;
    bool ended = false;
    while (!found && !ended && total < max_raw_line_bytes) {
      // The last read is cut to what is left of the limit.
      const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, max_raw_line_bytes - total));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      total += static_cast<std::size_t>(got);
      for (ssize_t i = 0; i < got && !found && !ended; before = chunk[i++]) {
        // Ctrl-Z ends the text, so an LF after it is not looked at.
        ended = chunk[i] == ctrl_z;
        found = chunk[i] == '\n' && before != '\r';
      }
    }
  }
  ::close(fd);  // read only: nothing of it can be lost
  return found;
}

bool folder_exists(const std::string& folder) { return may(folder, F_OK); }

bool may_write_screen(const std::string& folder, const std::string& path) {
  // Making a file in a folder takes both write and search rights there.
  return may(folder, W_OK | X_OK) || may(path, W_OK);
}

bool may_replace_screen(const std::string& path) { return !may(path, F_OK) || may(path, W_OK); }

std::string screen_place_note(const std::string& path) {
  const std::string board = current_folder();
  const std::string real = real_folder_of(path);
  // When either folder cannot be told, no note is given.
  if (board.empty() || real.empty() || inside(real, board)) return {};
  return "goes to " + message_quote(real) +
         ", outside the board's folder, where the shipped systemd service cannot write "
         "(its /tmp and /var/tmp are its own)";
}

bool is_regular(int handle) {
  struct stat info {};
  return ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
}

void enter_folder(const std::string& folder) {
  if (::chdir(folder.c_str()) != 0) fail_errno("enter " + message_quote(folder), folder, errno);
}

}  // namespace quoxel
