// SPDX-License-Identifier: MIT
#include "input/file_window.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "input/failure.h"

namespace quoxel {
namespace {

// One file at a time is read through windows: the bus error handler knows
// that one window's bounds.
bool windows_in_use = false;
std::atomic<std::uintptr_t> window_begin{0};
std::atomic<std::uintptr_t> window_end{0};
volatile std::sig_atomic_t window_lost = 0;
struct sigaction earlier_bus_action;

std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// A page of the window is no longer in the file: the whole window becomes
// zeros, and the next step finds window_lost set and fails, so what the scan
// takes from the zeros never counts. The fault address is not relied on (an
// emulator may give it garbled). A second bus error, or one with no window
// mapped, gets the action from before, at once.
void on_bus_error(int, siginfo_t*, void*) {
  const std::uintptr_t begin = window_begin.load();
  const std::uintptr_t end = window_end.load();
  if (begin != 0 && window_lost == 0) {
    void* zeros = ::mmap(reinterpret_cast<void*>(begin), end - begin, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      window_lost = 1;
      return;
    }
  }
  // Returning retries the access, which then meets the earlier action.
  ::sigaction(SIGBUS, &earlier_bus_action, nullptr);
}

void watch_for_bus_errors() {
  static bool installed = false;
  if (installed) return;
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGBUS, &action, &earlier_bus_action) == 0) installed = true;
}

void unmap(FileWindows& windows) {
  if (windows.mapping == nullptr) return;
  window_begin.store(0);
  window_end.store(0);
  ::munmap(windows.mapping, windows.mapping_size);
  windows.mapping = nullptr;
  windows.mapping_size = 0;
}

[[noreturn]] void fail_cut_short(FileWindows& windows, const std::string& path) {
  end_windows(windows);
  fail("read " + message_quote(path), path, "the file was cut short while it was read");
}

// Hands the rest of the file to read(), from the first byte not mapped.
bool leave_to_read(FileWindows& windows, int handle, const std::string& path) {
  end_windows(windows);
  if (::lseek(handle, static_cast<off_t>(windows.next), SEEK_SET) < 0) {
    fail_errno("read " + message_quote(path), path, errno);
  }
  return false;
}

}  // namespace

FileWindows plan_windows(int handle, std::size_t window_size) {
  FileWindows windows;
  if (window_size == 0 || windows_in_use) return windows;
  struct stat status {};
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) return windows;
  const std::size_t page = page_size();
  const std::size_t size = whole_pages(window_size, page);
  if (!worth_windows(static_cast<std::uint64_t>(status.st_size), size, page)) return windows;
  watch_for_bus_errors();
  windows_in_use = true;
  windows.size = size;
  windows.file_size = static_cast<std::uint64_t>(status.st_size);
  return windows;
}

bool next_window(FileWindows& windows, int handle, const std::string& path, const unsigned char*& bytes,
                 std::size_t& count) {
  if (windows.size == 0) return false;
  // The next window takes the place of this one, in one call.
  window_begin.store(0);
  window_end.store(0);
  if (window_lost != 0) fail_cut_short(windows, path);
  struct stat status {};
  if (::fstat(handle, &status) != 0) fail_errno("read " + message_quote(path), path, errno);
  if (static_cast<std::uint64_t>(status.st_size) < windows.file_size) fail_cut_short(windows, path);
  const std::size_t page = page_size();
  if (!window_fits(windows, page)) return leave_to_read(windows, handle, path);
  const std::size_t length = windows.size + page;
  void* mapping = ::mmap(windows.mapping, length, PROT_READ, MAP_PRIVATE | (windows.mapping ? MAP_FIXED : 0), handle,
                         static_cast<off_t>(windows.next));
  // A file system that maps nothing still reads.
  if (mapping == MAP_FAILED) return leave_to_read(windows, handle, path);
  windows.mapping = mapping;
  windows.mapping_size = length;
  window_begin.store(reinterpret_cast<std::uintptr_t>(mapping));
  window_end.store(reinterpret_cast<std::uintptr_t>(mapping) + length);
  windows.next += windows.size;
  bytes = static_cast<const unsigned char*>(mapping);
  count = windows.size;
  return true;
}

void end_windows(FileWindows& windows) {
  unmap(windows);
  if (windows.size != 0) {
    windows_in_use = false;
    window_lost = 0;
  }
  windows.size = 0;
}

}  // namespace quoxel
