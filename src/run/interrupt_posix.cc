// SPDX-License-Identifier: MIT
#include "run/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include "input/held_temporary.h"
#include "input/held_temporary_posix.h"

namespace quoxel {
namespace {

volatile sig_atomic_t reset_colours = 0;

// SGR 0 - ECMA-48 8.3.117: the shell's prompt must not come in our colours.
constexpr char default_rendition[] = "\x1b[0m";

void on_ending_signal(int signal_number) {
  remove_held_temporary();
  if (reset_colours) (void)!::write(STDOUT_FILENO, default_rendition, sizeof default_rendition - 1);
  // SA_RESETHAND gave the default action back, and SA_NODEFER lets it act.
  ::raise(signal_number);
}

}  // namespace

void arm_interrupts(bool stdout_is_tty) {
  reset_colours = stdout_is_tty ? 1 : 0;
  ::signal(SIGPIPE, SIG_IGN);
  for (int signal_number : interrupting_signals) {
    struct sigaction current {};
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
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  ::raise(signal_number);
  ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

}  // namespace quoxel
