// SPDX-License-Identifier: MIT
#include "run/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "input/failure.h"

namespace quoxel {
namespace {

// Read by abandon_terminal in a signal handler.
volatile sig_atomic_t stdout_is_tty = 0;

// SGR 0 - ECMA-48 8.3.117: the shell's prompt must not come in our colours.
constexpr char default_rendition[] = "\x1b[0m";

}  // namespace

void write_to_stdout(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

void write_output(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) fail_errno("write standard output", "", put < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(put);
  }
}

void report_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string whole = "quoxel: " + line + "\n";
    (void)!::write(STDERR_FILENO, whole.data(), whole.size());
  }
}

Terminal open_terminal() {
  const bool is_tty = ::isatty(STDOUT_FILENO) == 1;
  stdout_is_tty = is_tty ? 1 : 0;
  return Terminal{is_tty, {}};
}

void show(Terminal& terminal, Console& console) {
  if (terminal.is_tty) write_to_stdout(render_changes(console, terminal.paint));
}

void finish(Terminal& terminal, Console& console) {
  if (terminal.is_tty) {
    write_to_stdout(render_changes(console, terminal.paint) + render_finish(console));
  } else {
    write_to_stdout(render_plain(console));
  }
}

void abandon_terminal() {
  if (stdout_is_tty) (void)!::write(STDOUT_FILENO, default_rendition, sizeof default_rendition - 1);
}

}  // namespace quoxel
