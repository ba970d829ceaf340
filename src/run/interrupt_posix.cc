// SPDX-License-Identifier: MIT
#include "run/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include "base/held_temporary.h"
#include "base/held_temporary_posix.h"
#include "run/terminal.h"

namespace quoxel {
namespace {

// The cleanup has to precede the raise, which ends the process.
void on_ending_signal(int signal_number) {
  remove_held_temporary();
  abandon_terminal();
  // SA_RESETHAND gave the default action back, and SA_NODEFER lets it act.
  ::raise(signal_number);
}

}  // namespace

void arm_interrupts() {
  ::signal(SIGPIPE, SIG_IGN);
  for (int signal_number : interrupting_signals) {
    struct sigaction current {};
    // Asked before installing: under nohup SIGHUP arrives ignored, and a handler would let a
    // hangup end the run after all.
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = on_ending_signal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(signal_number, &handler, nullptr);
  }
}

void take_default_action(int signal_number) {
  remove_held_temporary();
  ::signal(signal_number, SIG_DFL);
  // During wait_for_key the signal is blocked, so raise only leaves it pending; unblocking
  // delivers it before sigprocmask returns.
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  ::raise(signal_number);
  ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

}  // namespace quoxel
