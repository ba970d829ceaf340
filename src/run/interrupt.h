// SPDX-License-Identifier: MIT
// Signals that end a run from outside, at the edge. SIGINT, SIGTERM and
// SIGHUP at any moment remove the temporary file of a screen being written
// and put the terminal's colours back before the process ends by that
// signal; a closed pipe on standard output (SIGPIPE) does not end the run at
// all, since console output has no failure of its own.
#pragma once

namespace quoxel {

// Installs the handlers; a signal that arrived ignored stays ignored.
// stdout_is_tty: whether the handler resets the colours on standard output.
void arm_interrupts(bool stdout_is_tty);

// Lets signal_number take its default action now, as if no handler had
// been there, for the key wait, which takes the signals itself: a signal
// that ends the process ends it (the temporary file removed first); SIGTSTP
// stops it, and the call returns on the resume.
void take_default_action(int signal_number);

}  // namespace quoxel
