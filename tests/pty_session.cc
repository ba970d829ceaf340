// SPDX-License-Identifier: MIT
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>

#include "test_support.h"

namespace quoxel::testing {
namespace {

double now_seconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void read_available(int master, std::string& output) {
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(master, chunk, sizeof chunk);
    if (got <= 0) return;
    output.append(chunk, static_cast<std::size_t>(got));
  }
}

int queued_on(int slave) {
  int count = 0;
  return ::ioctl(slave, FIONREAD, &count) == 0 ? count : 0;
}

// Bytes written to the master reach the slave's queue a moment later. The
// program's wait must find them there when it starts, so they are counted
// in: in canonical mode only finished lines count, hence the switch.
void queue_before_start(int slave, int master, const std::string& bytes) {
  struct termios usual {};
  ::tcgetattr(slave, &usual);
  struct termios counting = usual;
  counting.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  ::tcsetattr(slave, TCSANOW, &counting);
  (void)!::write(master, bytes.data(), bytes.size());
  const double deadline = now_seconds() + 5;
  while (queued_on(slave) < static_cast<int>(bytes.size()) && now_seconds() < deadline) ::usleep(1000);
  // TCSANOW keeps the queue.
  ::tcsetattr(slave, TCSANOW, &usual);
}

// Takes what is queued, as another program reading the terminal would.
void drain(int slave, std::string& taken) {
  const int count = queued_on(slave);
  if (count <= 0) return;
  std::string bytes(static_cast<std::size_t>(count), '\0');
  const ssize_t got = ::read(slave, bytes.data(), bytes.size());
  if (got > 0) taken.append(bytes.data(), static_cast<std::size_t>(got));
}

}  // namespace

PtyResult run_in_pty(const PtyOptions& options) {
  int master = -1;
  int slave = -1;
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  if (!options.typed_ahead.empty()) queue_before_start(slave, master, options.typed_ahead);

  std::vector<std::string> argv = options.argv;
  std::vector<std::string> env = options.env;
  prepare_launch(argv, env);
  std::vector<char*> args = exec_words(argv);
  std::vector<char*> envp = exec_words(env);

  const double start = now_seconds();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    // The signals as an interactive shell's child has them: a test run
    // started in the background or under nohup would pass its ignored
    // signals on, and the program rightly keeps those ignored.
    for (int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP}) ::signal(signal_number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(master);
    if (slave > 2) ::close(slave);
    if (::chdir(options.dir.c_str()) != 0) ::_exit(126);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }

  PtyResult result;
  std::size_t next_input = 0;
  // For each input, when the output it waits for first showed (-1: not yet).
  std::vector<double> shown_at(options.inputs.size(), -1);
  const auto due = [&](std::size_t i, double elapsed) {
    const TimedInput& input = options.inputs[i];
    if (input.after_output.empty()) return input.at_seconds <= elapsed;
    return shown_at[i] >= 0 && input.at_seconds <= elapsed - shown_at[i];
  };
  int status = 0;
  for (;;) {
    const double elapsed = now_seconds() - start;
    for (std::size_t i = next_input; i < options.inputs.size(); ++i) {
      const std::string& awaited = options.inputs[i].after_output;
      if (!awaited.empty() && shown_at[i] < 0 && result.output.find(awaited) != std::string::npos) {
        shown_at[i] = elapsed;
      }
    }
    while (next_input < options.inputs.size() && due(next_input, elapsed)) {
      const TimedInput& input = options.inputs[next_input++];
      if (input.snapshot) {
        read_available(master, result.output);
        result.snapshots.push_back(result.output);
      } else if (input.drain_queue) {
        drain(slave, result.drained);
      } else if (input.signal != 0) {
        ::kill(child, input.signal);
      } else {
        (void)!::write(master, input.bytes.data(), input.bytes.size());
      }
    }
    struct pollfd ready {master, POLLIN, 0};
    ::poll(&ready, 1, 5);
    read_available(master, result.output);
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (elapsed > 60) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
  }
  result.seconds = now_seconds() - start;
  forget_clock_memory(child);
  read_available(master, result.output);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);

  ::tcgetattr(slave, &result.modes_after);
  // Read the queue as the shell would next, without waiting for a line.
  struct termios reader = result.modes_after;
  reader.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  reader.c_cc[VMIN] = 0;
  reader.c_cc[VTIME] = 0;
  ::tcsetattr(slave, TCSANOW, &reader);
  char chunk[256];
  for (;;) {
    const ssize_t got = ::read(slave, chunk, sizeof chunk);
    if (got <= 0) break;
    result.still_queued.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(slave);
  ::close(master);
  return result;
}

}  // namespace quoxel::testing
