// SPDX-License-Identifier: MIT
#include "run/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/failure.h"
#include "base/file_handle.h"

namespace quoxel {
namespace {

// Read by abandon_terminal in a signal handler.
volatile sig_atomic_t stdout_is_tty = 0;

// SGR 0 - ECMA-48 8.3.117: the shell's prompt must not come in our colours.
constexpr char default_rendition[] = "\x1b[0m";

}  // namespace

void write_to_stdout(const std::string& bytes) {
  (void)write_handle(STDOUT_FILENO, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void write_output(std::string_view bytes) {
  // write_handle gives back 0 or an errno value, so a nonzero result becomes the failure's reason
  // here, where write_to_stdout drops it.
  if (const int error = write_handle(STDOUT_FILENO, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
    fail_errno("write standard output", "", error);
  }
}

void report_lines(const std::vector<std::string>& lines, LinePriority priority) {
  const std::string prefix(priority_prefix(priority, standard_error_is_journal()));
  for (const std::string& line : lines) {
    const std::string whole = prefix + "quoxel: " + line + "\n";
    (void)!::write(STDERR_FILENO, whole.data(), whole.size());
  }
}

Terminal open_terminal() {
  const bool is_tty = ::isatty(STDOUT_FILENO) == 1;
  // Set before run_quoxel arms the interrupts, so that abandon_terminal, which is handed no
  // Terminal, already finds the answer when a handler calls it.
  stdout_is_tty = is_tty ? 1 : 0;
  return Terminal{is_tty, {}};
}

void show(Terminal& terminal, Console& console) {
  if (terminal.is_tty) write_to_stdout(render_changes(console, terminal.paint));
}

void finish(Terminal& terminal, Console& console) {
  if (terminal.is_tty) {
    // The last changes and the closing sequence go out as one string, so that whatever changed
    // since the last show is still painted before the colours are given back.
    write_to_stdout(render_changes(console, terminal.paint) + render_finish(console));
  } else {
    write_to_stdout(render_plain(console));
  }
}

void abandon_terminal() {
  // Only write is called here, which POSIX allows in a signal handler. The - 1 leaves out the
  // literal's closing NUL, so 4 bytes go out.
  if (stdout_is_tty) (void)!::write(STDOUT_FILENO, default_rendition, sizeof default_rendition - 1);
}

}  // namespace quoxel
