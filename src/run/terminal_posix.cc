// SPDX-License-Identifier: MIT
#include "run/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace quoxel {
void write_to_stdout(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

void report_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string whole = "quoxel: " + line + "\n";
    (void)!::write(STDERR_FILENO, whole.data(), whole.size());
  }
}

Terminal open_terminal() { return Terminal{::isatty(STDOUT_FILENO) == 1, {}}; }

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

}  // namespace quoxel
