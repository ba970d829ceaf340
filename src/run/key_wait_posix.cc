// SPDX-License-Identifier: MIT
#include "run/key_wait.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "run/interrupt.h"

namespace quoxel {
namespace {

// Signals that end or stop a process from the keyboard or the system; the
// wait takes them itself so that the terminal's modes always come back.
constexpr int watched_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// How often the queue of typed bytes is looked at: poll() cannot tell a new
// key from one typed earlier, since both make the terminal readable.
constexpr long step_nanoseconds = 10'000'000;

long long monotonic_nanoseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// A keyboard is there when standard input is a terminal and this process is
// in its foreground; a background process would be stopped by tcsetattr.
bool has_keyboard() { return ::isatty(STDIN_FILENO) == 1 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

int queued_bytes() {
  int count = 0;
  if (::ioctl(STDIN_FILENO, FIONREAD, &count) != 0) return 0;
  return count;
}

struct KeyWatch {
  bool active = false;
  struct termios saved {};
  int baseline = 0;  // bytes queued that the wait must not count as a key
};

// Non-canonical and silent, so that every byte counts as it arrives: in
// canonical mode only finished lines count. TCSANOW: the queue is kept.
void start_watch(KeyWatch& watch) {
  watch.active = false;
  if (!has_keyboard() || ::tcgetattr(STDIN_FILENO, &watch.saved) != 0) return;
  struct termios raw = watch.saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  watch.active = true;
  watch.baseline = queued_bytes();
}

void stop_watch(KeyWatch& watch) {
  if (watch.active) ::tcsetattr(STDIN_FILENO, TCSANOW, &watch.saved);
  watch.active = false;
}

bool key_pressed(KeyWatch& watch) {
  if (!watch.active) return false;
  const int count = queued_bytes();
  if (count > watch.baseline) return true;
  watch.baseline = count;  // something else read the queue
  return false;
}

sigset_t signals_to_take() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : watched_signals) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&set, signal_number);
    }
  }
  return set;
}


}  // namespace

int wait_for_key(int seconds) {
  const long long deadline = monotonic_nanoseconds() + seconds * 1'000'000'000LL;
  const sigset_t taken = signals_to_take();
  sigset_t old_mask;
  ::sigprocmask(SIG_BLOCK, &taken, &old_mask);

  KeyWatch watch;
  start_watch(watch);
  for (;;) {
    const long long left = deadline - monotonic_nanoseconds();
    if (left <= 0) break;
    const long long step = std::min<long long>(left, step_nanoseconds);
    const struct timespec timeout {0, static_cast<long>(step)};
    const int signal_number = ::sigtimedwait(&taken, nullptr, &timeout);
    if (signal_number > 0 && signal_number != SIGTSTP) {
      stop_watch(watch);
      ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
      return signal_number;
    }
    if (signal_number == SIGTSTP) {
      stop_watch(watch);
      if (::isatty(STDOUT_FILENO) == 1) (void)!::write(STDOUT_FILENO, "\x1b[0m", 4);
      take_default_action(signal_number);  // stops; back on the resume
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal_number);
      ::sigprocmask(SIG_BLOCK, &one, nullptr);
      start_watch(watch);  // resumed: the queue may have changed meanwhile
      continue;
    }
    if (key_pressed(watch)) break;
  }
  stop_watch(watch);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return 0;
}

}  // namespace quoxel
