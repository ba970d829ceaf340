#include "run/error_trap.h"

#include <unistd.h>

#include <string>

#include "run/console_display.h"
#include "run/key_wait.h"

namespace quoxel {

int error_trap(Console& console, Terminal& terminal, const Failure& failure) {
  paint_error(console);
  show(terminal, console);
  wait_for_key(trap_wait_seconds);
  finish(terminal, console);
  // The reason comes only as the process ends, below the picture.
  const std::string line = "quoxel: " + describe(failure) + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  return trap_exit_status;
}

}  // namespace quoxel
