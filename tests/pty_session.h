// SPDX-License-Identifier: MIT
// Runs a program on a pseudo-terminal of 25 x 80, as an operator's terminal
// would, with keys typed ahead or during the run and signals sent to it.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

namespace quoxel::testing {

struct TimedInput {
  double at_seconds;         // after the start, or after the output first showed after_output
  std::string bytes;         // typed on the keyboard
  int signal = 0;            // or, when not 0, sent to the program instead
  bool drain_queue = false;  // or another reader takes every queued byte
  bool snapshot = false;     // or the output so far is kept in snapshots
  std::string after_output{};  // when not empty, at_seconds counts from when the output first held it
};

struct PtyOptions {
  std::vector<std::string> argv;
  std::string dir;
  std::vector<std::string> env;
  std::string typed_ahead;          // queued (and seen queued) before the program starts
  std::vector<TimedInput> inputs;
};

struct PtyResult {
  std::string output;       // everything written to the terminal
  std::vector<std::string> snapshots;  // the output up to each snapshot input
  std::string drained;      // what the other reader took
  int exit_status = -1;     // -1 when ended by a signal
  int signal = 0;
  double seconds = 0;       // from the start to the end of the program
  std::string still_queued; // what the next reader of the terminal would get
  struct termios modes_after {};
};

PtyResult run_in_pty(const PtyOptions& options);

}  // namespace quoxel::testing
