// SPDX-License-Identifier: MIT
// The error trap's wait, at the edge.
#pragma once

namespace quoxel {

// Waits until seconds have passed or a key is pressed, whichever is first.
// Keys typed before the wait neither end nor shorten it, and the key that
// ends it is left queued for whatever reads the terminal next. Without a
// keyboard (standard input not a terminal, or this process in the
// background) it is a plain sleep. Ctrl-C, SIGTERM, SIGHUP and SIGQUIT during
// the wait restore the terminal's modes and end the wait: it gives that
// signal's number, for the caller to end the process by it, and 0 when time
// ran out or a key came. Ctrl-Z restores the modes, stops, and waits on
// after the resume. On Windows the console's input queue is watched the
// same way, and Ctrl-C, Ctrl-Break or closing the window end the wait with
// SIGINT, SIGBREAK or SIGTERM.
int wait_for_key(int seconds);

}  // namespace quoxel
