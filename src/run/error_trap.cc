// SPDX-License-Identifier: MIT
#include "run/error_trap.h"

#include <string>
#include <vector>

#include "run/console_display.h"
#include "run/interrupt.h"
#include "run/key_wait.h"

namespace quoxel {

int error_trap(Console& console, Terminal& terminal, const Failure& failure) {
  paint_error(console);
  show(terminal, console);
  const int signal_number = wait_for_key(trap_wait_seconds);
  finish(terminal, console);
  // The reason comes only as the process ends, below the picture; a Ctrl-C
  // that cuts the wait short ends the process, but not before the reason.
  report_lines(take_notices(), LinePriority::notice);
  report_lines({describe(failure)}, LinePriority::failure);
  if (signal_number != 0) take_default_action(signal_number);
  return trap_exit_status;
}

}  // namespace quoxel
