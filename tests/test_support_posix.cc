// SPDX-License-Identifier: MIT
#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Runs programs for the tests on a POSIX system and builds the command lines and environments they
// start with. Wrappers such as bounded and output_to_full_disk return a new argv around the one
// given, so run_program can take the result like any other command. run_program adapts argv and
// env through prepare_launch, spawns the child with its output on two pipes, reads both to the end
// and only then collects the exit. The child sees only the environment it is handed, so
// frozen_clock_env and as_user each add what sanitizer_options gives.
extern char** environ;

namespace quoxel::testing {

ScratchDir::ScratchDir() {
  // An empty TMPDIR counts as unset; otherwise the folder would land in the root directory.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quoxel-test-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

bool file_exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

namespace {

// Reads until end of file or an error, then closes fd. On a pipe the end comes only when no
// process holds the write end any more.
std::string drain(int fd) {
  std::string all;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    all.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return all;
}

}  // namespace

namespace {

std::vector<std::string> emulator() {
  std::vector<std::string> words;
  const std::string joined = QUOXEL_TEST_EMULATOR;
  for (std::size_t at = 0; at < joined.size();) {
    // The min turns "no further separator" into the end of the string; npos + 1 would wrap to 0
    // and loop forever. Empty words are dropped: "a|-L||b" gives a, -L and b.
    const std::size_t end = std::min(joined.find('|', at), joined.size());
    if (end > at) words.push_back(joined.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

bool built_here(const std::string& arg) {
  const std::string name = std::filesystem::path(arg).filename();
  // A slash is required, so a bare program name or a plain argument is not matched. shared_copy
  // keeps the file name, so its copies are still recognized.
  return arg.find('/') != std::string::npos &&
         (name == "quoxel" || name == "quoxel-check" || name == "quoxel-view" || name == "quoxel-import");
}

}  // namespace

void forget_clock_memory(int pid) {
  for (const char* name : {"/dev/shm/faketime_shm_", "/dev/shm/sem.faketime_sem_"}) {
    ::unlink((name + std::to_string(pid)).c_str());
  }
}

std::vector<char*> exec_words(const std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (const std::string& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// With the prefix emu, the argv env LD_PRELOAD=lib /b/quoxel x becomes env emu -E LD_PRELOAD=lib
// /b/quoxel x. A preload word in argv replaces the one taken from env for the programs after it.
void prepare_launch(std::vector<std::string>& argv, std::vector<std::string>& env) {
  const std::vector<std::string> prefix = emulator();
  if (prefix.empty()) return;
  std::string preload;
  const auto take_preload = [&](std::vector<std::string>& words) {
    for (auto it = words.begin(); it != words.end();) {
      if (it->starts_with("LD_PRELOAD=")) {
        preload = *it;
        it = words.erase(it);
      } else {
        ++it;
      }
    }
  };
  take_preload(env);
  std::vector<std::string> launched;
  for (std::string& arg : argv) {
    if (arg.starts_with("LD_PRELOAD=")) {
      preload = arg;
      continue;
    }
    if (built_here(arg)) {
      launched.insert(launched.end(), prefix.begin(), prefix.end());
      if (!preload.empty()) launched.insert(launched.end(), {"-E", preload});
    }
    launched.push_back(arg);
  }
  argv = launched;
}

RunResult run_program(const std::vector<std::string>& given_argv, const std::string& dir,
                      const std::vector<std::string>& given_env) {
  std::vector<std::string> argv = given_argv;
  std::vector<std::string> env = given_env;
  prepare_launch(argv, env);
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps these descriptors out of the child, which has only the copies that dup2
  // makes on 1 and 2.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

  // The signals as a shell's child has them, whatever this test run
  // inherited (nohup, a background job): none blocked, those that end a
  // run at their default action.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP}) sigaddset(&defaults, signal_number);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags the two signal sets above would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args = exec_words(argv);
  std::vector<char*> envp = exec_words(env);

  pid_t child = 0;
  // The p variant finds bare names such as setpriv or timeout through this process's PATH, not the
  // one in env. The error comes back as the return value.
  const int spawned = posix_spawnp(&child, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }

  RunResult result;
  // Both pipes are read at once: a child that fills one while we wait on the other would block,
  // and neither side would go on. Our own write ends are closed by now, or drain would never see
  // the end.
  std::thread err_reader([&] { result.err = drain(err_pipe[0]); });
  result.out = drain(out_pipe[0]);
  err_reader.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  // Done after the wait, when the child can no longer be using its shared memory.
  forget_clock_memory(child);
  // Only one of the two applies; after a signal, exit_status keeps its -1.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

namespace {

bool built_with_address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

}  // namespace

std::vector<std::string> sanitizer_options() {
  std::vector<std::string> env;
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asan_options = asan ? asan : "";
  // A setting already named by the caller is kept. Otherwise "detect_leaks=0" becomes
  // "detect_leaks=0:verify_asan_link_order=0".
  if (built_with_address_sanitizer() && asan_options.find("verify_asan_link_order") == std::string::npos) {
    asan_options += std::string(asan_options.empty() ? "" : ":") + "verify_asan_link_order=0";
  }
  if (!asan_options.empty()) env.push_back("ASAN_OPTIONS=" + asan_options);
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  return env;
}

std::vector<std::string> quoxel_command() { return {QUOXEL_BINARY}; }

std::vector<std::string> frozen_clock_env(const std::string& timestamp) {
  // The library itself rather than the faketime command, which would stand
  // between the program and its terminal, its signals and its exit status.
  // File times stay as the file system gives them (NO_FAKE_STAT).
  std::vector<std::string> env = {"TZ=UTC0", "FAKETIME_DONT_FAKE_MONOTONIC=1", "NO_FAKE_STAT=1", "FAKETIME=" + timestamp,
                                  std::string("LD_PRELOAD=") + QUOXEL_FAKETIME_LIB, "TERM=xterm"};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  for (std::string& option : sanitizer_options()) env.push_back(std::move(option));
  return env;
}

std::string shared_copy(const std::string& binary) {
  static std::string folder;
  if (folder.empty()) {
    std::string pattern = "/tmp/quoxel-bin-XXXXXX";
    // mkdtemp makes the folder with mode 0700, so it is opened to other users right after.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    ::chmod(pattern.c_str(), 0755);
    folder = pattern;
    // Registered once, after folder was constructed, so it runs before folder is destroyed.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
  }
  const std::string copy = folder + "/" + std::filesystem::path(binary).filename().string();
  // The first call for a file name makes the copy; later calls with that name share it.
  if (!file_exists(copy)) {
    std::filesystem::copy_file(binary, copy);
    ::chmod(copy.c_str(), 0755);
  }
  return copy;
}

// command must not be empty, as its first word is copied and replaced. The result reads setpriv,
// its options, env, the NAME=value words, then the program and its arguments.
std::vector<std::string> as_user(int uid, int gid, const std::vector<int>& groups,
                                 const std::vector<std::string>& command) {
  std::vector<std::string> argv = {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid)};
  if (groups.empty()) {
    argv.push_back("--clear-groups");
  } else {
    std::string list;
    // Groups 4 and 27 give "4,27".
    for (int group : groups) list += (list.empty() ? "" : ",") + std::to_string(group);
    argv.push_back("--groups=" + list);
  }
  // The clock library is loaded only past the change of user, so that
  // setpriv itself runs unfaked.
  argv.insert(argv.end(), {"env", std::string("LD_PRELOAD=") + QUOXEL_FAKETIME_LIB});
  const std::vector<std::string> options = sanitizer_options();
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(shared_copy(command.front()));
  argv.insert(argv.end(), command.begin() + 1, command.end());
  return argv;
}

std::vector<std::string> without_preload(std::vector<std::string> env) {
  std::erase_if(env, [](const std::string& entry) { return entry.starts_with("LD_PRELOAD="); });
  return env;
}

// A little-endian build reads them even under an emulator; a big-endian one only when it runs
// natively.
bool machine_locales_readable() { return std::endian::native == std::endian::little || emulator().empty(); }

bool address_space_limit_applies() { return !built_with_address_sanitizer() && emulator().empty(); }

std::vector<std::string> bounded(const std::vector<std::string>& command) {
  // timeout stands outermost, so the address-space limit falls on prlimit and the command but not
  // on the watchdog.
  std::vector<std::string> argv = {"timeout", "--signal=KILL", "60"};
  if (address_space_limit_applies()) {
    argv.insert(argv.end(), {"prlimit", "--as=" + std::to_string(companion_memory_limit), "--"});
  }
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

std::vector<std::string> output_to_full_disk(const std::vector<std::string>& command) {
  // The shell gives the first word after the script to $0 and the rest to $@, so together they are
  // the command, with no quoting needed. exec puts the program in the shell's place, so its exit
  // status and signals are its own.
  std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

struct EndlessFifo::Feeder {
  // Atomic because the destructor sets it while the feeder thread reads it.
  std::atomic<bool> stop{false};
  std::thread thread;
};

EndlessFifo::EndlessFifo(std::string fifo_path, std::string chunk)
    : path(std::move(fifo_path)), feeder_(std::make_unique<Feeder>()) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
  feeder_->thread = std::thread([this, chunk = std::move(chunk)] {
    // A write to a reader that left fails with EPIPE; the signal, blocked
    // here, dies with the thread.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    // Blocks until a reader opens the FIFO, which is why it happens in the thread and not in the
    // constructor.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    while (!feeder_->stop) {
      // A full pipe holds the write until the reader takes bytes. Once the last reader has left,
      // the write fails and the feeder ends, so it serves one stretch of reading, not a later
      // reopening.
      if (::write(fd, chunk.data(), chunk.size()) < 0 && errno != EINTR) break;
    }
    ::close(fd);
  });
}

EndlessFifo::~EndlessFifo() {
  // Set before the opening below, so that a feeder released by it finds stop set and writes
  // nothing. A reader that kept the FIFO open without reading could hold up the join.
  feeder_->stop = true;
  // A reader of our own lets a writer still waiting to open go on, and
  // leaves at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  feeder_->thread.join();
  ::unlink(path.c_str());
}

std::string run_example_board(const ScratchDir& dir) {
  for (const char* name : {"quoxel.cfg", "quoxel.dat"}) {
    write_file(dir.file(name), read_file(std::string(QUOXEL_EXAMPLES) + "/" + name));
  }
  const RunResult run = run_program(quoxel_command(), dir.path, frozen_clock_env());
  // Throws, so that a caller does not go on with a screen that is missing or incomplete.
  if (run.exit_status != 0) throw std::runtime_error("the example board did not run: " + run.err);
  return dir.file("QUOTES.ANS");
}

}  // namespace quoxel::testing
