// SPDX-License-Identifier: MIT
// Signals that end a run from outside, at the edge. SIGINT, SIGTERM and
// SIGHUP at any moment remove the temporary file of a screen being written
// and put the terminal's colours back before the process ends by that
// signal; a closed pipe on standard output (SIGPIPE) does not end the run at
// all, since console output has no failure of its own. On Windows the
// console's Ctrl-C, Ctrl-Break and closing of its window do the same, the
// process then ending with STATUS_CONTROL_C_EXIT.
#pragma once

namespace quoxel {

// Installs the handlers, once the terminal is open (abandon_terminal puts
// its colours back); a signal that arrived ignored stays ignored.
void arm_interrupts();

// Lets signal_number take its default action now, as if no handler had
// been there, for the key wait, which takes the signals itself: a signal
// that ends the process ends it (the temporary file removed first); SIGTSTP
// stops it, and the call returns on the resume.
void take_default_action(int signal_number);

}  // namespace quoxel
