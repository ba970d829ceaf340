// SPDX-License-Identifier: MIT
// Helpers shared by the tests: scratch folders, whole-file reads and writes,
// byte comparisons that show where two byte strings part, and a way to run
// the built program.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quoxel::testing {

// A fresh folder under $TMPDIR, removed with everything in it at scope end.
struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string file(std::string_view name) const { return path + "/" + std::string(name); }
};

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Bytes with ESC, control bytes and bytes above 0x7E made visible:
// "ESC[1;33m", "\xC9", "\r\n".
std::string visible(std::string_view bytes);

// Success when equal; otherwise the first differing offset and both sides
// from a little before it, escapes visible.
::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual);

// count copies of byte.
std::string repeat(std::size_t count, char byte);

// The bytes given by their values: bytes_of({0x1B, 0x5B}).
std::string bytes_of(std::initializer_list<int> values);

// Every name in the folder, sorted.
std::vector<std::string> names_in(const std::string& dir);

struct RunResult {
  int exit_status = -1;  // -1 when it did not exit normally
  int signal = 0;        // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// argv and env as they are started. In a cross build run under an emulator
// (QUOXEL_TEST_EMULATOR), a program built here cannot be started directly:
// each one in argv, wherever it stands (after setpriv, env, strace), gets
// the emulator in front, and the library preload of env (or of an "env"
// word in argv) goes to that program alone, since the programs between are
// the machine's own. Natively, nothing changes. Every helper that starts a
// program calls it.
void prepare_launch(std::vector<std::string>& argv, std::vector<std::string>& env);

// The words as the NULL-ended array that exec and posix_spawn take; the
// pointers stay good while words lives unchanged.
std::vector<char*> exec_words(const std::vector<std::string>& words);

// Removes what the clock library left in /dev/shm for process pid, once it
// has ended: it removes its shared memory at a normal exit only, and a
// process that a later one's pid is given to would then fail to start.
void forget_clock_memory(int pid);

// Runs argv in directory dir with exactly the environment env (NAME=value),
// standard input from /dev/null, and waits for it.
RunResult run_program(const std::vector<std::string>& argv, const std::string& dir,
                      const std::vector<std::string>& env);

// The sanitizers' settings of this test run (ASAN_OPTIONS, UBSAN_OPTIONS)
// as env entries, for a program under test. In an AddressSanitizer build
// they always hold verify_asan_link_order=0: the clock and fault libraries
// are preloaded ahead of its runtime, which would otherwise refuse to start.
std::vector<std::string> sanitizer_options();

// argv that runs the built quoxel.
std::vector<std::string> quoxel_command();

// An environment whose clock libfaketime freezes at the local time
// timestamp ("1995-03-05 12:00:00", TZ=UTC0). The monotonic clock runs on,
// so that waits still end.
std::vector<std::string> frozen_clock_env(const std::string& timestamp = "1995-03-05 12:00:00");

// A copy of the program at binary in a folder that every user may enter and
// that lasts until the tests end: the checkout may lie in a home folder of
// mode 0700 (/root) that a second user cannot reach.
std::string shared_copy(const std::string& binary);

// argv that runs command as another user (root only): setpriv with uid,
// gid and the supplementary groups given (none: cleared), then the clock
// library loaded past the change of user, with sanitizer_options() set
// whatever env the caller gives. command[0] is given as shared_copy of
// itself.
std::vector<std::string> as_user(int uid, int gid, const std::vector<int>& groups,
                                 const std::vector<std::string>& command);

// env without its LD_PRELOAD entry, for as_user, which sets its own.
std::vector<std::string> without_preload(std::vector<std::string> env);

// The address space a companion may take on any input, as the README
// promises it.
inline constexpr long companion_memory_limit = 64L << 20;

// Whether an address-space limit tells anything about the built programs:
// not under AddressSanitizer, which reserves its shadow memory up front,
// nor under an emulator, which reserves the guest's address space.
bool address_space_limit_applies();

// Whether the machine's locale files can be read by the programs under
// test: glibc keeps them in the machine's own byte order, so a big-endian
// build run under an emulator on a little-endian machine cannot read them.
bool machine_locales_readable();

// argv that runs command with its address space held to companion_memory_limit
// where that applies, and killed outright after a minute (a watchdog, not a
// measure of speed: a program that should end by itself shows as SIGKILL
// rather than a test that hangs).
std::vector<std::string> bounded(const std::vector<std::string>& command);

// argv that runs command with its standard output on /dev/full.
std::vector<std::string> output_to_full_disk(const std::vector<std::string>& command);

// A FIFO at path that a thread fills with chunk, over and over, for as long
// as a reader holds it open: an input without an end.
struct EndlessFifo {
  std::string path;
  EndlessFifo(std::string fifo_path, std::string chunk);
  ~EndlessFifo();
  EndlessFifo(const EndlessFifo&) = delete;
  EndlessFifo& operator=(const EndlessFifo&) = delete;

 private:
  struct Feeder;
  std::unique_ptr<Feeder> feeder_;
};

// One call that the fault library (tests/fault_shim.cc) logged, a line
// "<call> <result> <detail>" of its QUOXEL_FAULT_LOG.
struct FaultCall {
  std::string call;
  std::string result;
  std::string detail;
};

// The calls logged in the file at log, in their order.
std::vector<FaultCall> read_calls(const std::string& log);

// Copies the example board into dir and runs quoxel there on the frozen
// clock's day; gives the ANSI screen's path.
std::string run_example_board(const ScratchDir& dir);

}  // namespace quoxel::testing
