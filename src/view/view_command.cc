// SPDX-License-Identifier: MIT
#include "view/view_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "run/terminal.h"
#include "view/ansi_view.h"
#include "version.h"

namespace quoxel {
namespace {

constexpr const char* usage =
    "Usage: quoxel-view FILE\n"
    "Shows a MONO or ANSI screen file as a caller's DOS ANSI driver shows it:\n"
    "code page 437 glyphs, 80 columns, colours and cursor sequences. On a\n"
    "terminal in colour; otherwise as plain UTF-8 text.\n";

}  // namespace

int run_view_command(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::fputs("quoxel-view " QUOXEL_VERSION "\n", stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "quoxel-view: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  ViewScreen screen;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::fprintf(stderr, "quoxel-view: cannot read %s: %s\n", argv[1], std::strerror(errno));
      ::close(fd);
      return 2;
    }
    if (got == 0) break;
    view_feed(screen, std::string_view(chunk, static_cast<std::size_t>(got)));
  }
  ::close(fd);
  write_to_stdout(::isatty(STDOUT_FILENO) == 1 ? render_view_terminal(screen) : render_view_plain(screen));
  return 0;
}

}  // namespace quoxel
