// SPDX-License-Identifier: MIT
#include "view/view_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/failure.h"
#include "run/terminal.h"
#include "view/view_command.h"

namespace quoxel {

// Reads a file or standard input in chunks of up to 64 KiB straight into the interpreter, so the
// file is never held whole, and writes the rendered picture in colour or as plain text depending
// on whether standard output is a terminal.
void write_view_error(const std::string& line) {
  const std::string whole = line + "\n";
  (void)!::write(STDERR_FILENO, whole.data(), whole.size());
}

bool feed_file(const std::string& path, ViewScreen& screen) {
  const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_errno("open " + message_quote(path), path, errno);
  std::size_t total = 0;
  bool more = false;
  char chunk[65536];
  for (;;) {
    // At the limit one more byte is asked for: it tells a file of exactly 4 MiB, which then gives
    // 0, from a longer one.
    const std::size_t want = total < view_input_limit ? std::min(sizeof chunk, view_input_limit - total) : 1;
    const ssize_t got = ::read(fd, chunk, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved first, because close may change errno.
      const int error = errno;
      if (fd != STDIN_FILENO) ::close(fd);
      fail_errno("read " + message_quote(path), path, error);
    }
    if (got == 0) break;
    if (total == view_input_limit) {
      more = true;
      break;
    }
    view_feed(screen, std::string_view(chunk, static_cast<std::size_t>(got)));
    total += static_cast<std::size_t>(got);
  }
  if (fd != STDIN_FILENO) ::close(fd);  // read only: nothing of it can be lost
  return more;
}

void show_view(const ViewScreen& screen, const std::array<char32_t, 256>& glyphs) {
  write_output(::isatty(STDOUT_FILENO) == 1 ? render_view_terminal(screen, glyphs)
                                            : render_view_plain(screen, glyphs));
}

}  // namespace quoxel
