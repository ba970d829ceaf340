// SPDX-License-Identifier: MIT
// The operator's terminal, at the edge: shows the console picture on standard
// output. On a terminal the picture is painted as it changes; anywhere else
// (a pipe, a log, cron) nothing is written until the end, and then the final
// picture as plain text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "run/console.h"
#include "run/console_render.h"

namespace quoxel {

struct Terminal {
  bool is_tty = false;
  PaintState paint;
};

// Writes bytes to standard output, retrying short writes; what cannot be
// written is let go, since the console has no failure of its own. On
// Windows each LF goes out as CR LF, as Windows text has it.
void write_to_stdout(const std::string& bytes);

// Writes bytes to standard output, retrying short writes, for a companion
// whose output is its product. Throws Failure with the system's reason when
// they cannot all be written (a full disk; a closed pipe, SIGPIPE ignored).
void write_output(std::string_view bytes);

// Writes each line to standard error as "quoxel: line", one write a line,
// marked with its priority where standard error is the journal; like the
// console, it has no failure of its own.
void report_lines(const std::vector<std::string>& lines, LinePriority priority);

// Looks at standard output once.
Terminal open_terminal();

// Paints what changed in console since the last call (on a terminal only).
void show(Terminal& terminal, Console& console);

// The last word: on a terminal, default attributes and the cursor where the
// picture has it; elsewhere, the picture as plain text.
void finish(Terminal& terminal, Console& console);

// For an interrupt that ends the process before finish, from a signal
// handler or the console's control thread: the terminal's own colours come
// back at once, and nothing is painted after.
void abandon_terminal();

}  // namespace quoxel
