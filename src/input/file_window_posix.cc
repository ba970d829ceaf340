// SPDX-License-Identifier: MIT
// The windows on POSIX systems: mmap, and a bus error handler that ends the
// read of a window whose pages left the file.
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "base/failure.h"
#include "input/file_window.h"

namespace quoxel {
namespace {

// One file at a time is read through windows, and its window by one
// read_window at a time: one place to jump back to is enough.
bool windows_in_use = false;
sigjmp_buf window_read_start;
volatile std::sig_atomic_t window_read_running = 0;
struct sigaction earlier_bus_action;

std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// While a window is read, the only memory that can give a bus error is the
// window's (the work touches nothing else that could), so the fault address
// is not relied on (an emulator may give it garbled): the read is abandoned
// and read_window fails. A bus error at any other time gets the action from
// before, at once.
void on_bus_error(int, siginfo_t*, void*) {
  if (window_read_running != 0) {
    window_read_running = 0;
    siglongjmp(window_read_start, 1);
  }
  // Returning retries the access, which then meets the earlier action.
  ::sigaction(SIGBUS, &earlier_bus_action, nullptr);
}

// SA_NODEFER: the handler runs with the signal mask as it was, so the jump
// out of it leaves that mask as it was too, and sigsetjmp need not save it
// (a system call every time).
void watch_for_bus_errors() {
  static bool installed = false;
  if (installed) return;
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGBUS, &action, &earlier_bus_action) == 0) installed = true;
}

void unmap(FileWindows& windows) {
  if (windows.mapping == nullptr) return;
  ::munmap(windows.mapping, windows.mapping_size);
  windows.mapping = nullptr;
  windows.mapping_size = 0;
}

// Page caches may hold a file in large pages of this size (x86-64 and arm64
// with 4 KiB pages), and a window that starts at such a boundary both in the
// file and in memory is then mapped a large page at a time: one fault where
// there would be hundreds, and one TLB entry. A window whose size is a
// multiple of it is placed on such a boundary.
constexpr std::size_t large_page = 2 * 1024 * 1024;

// Where to map the first window of length bytes: an address on a large
// page's boundary when the windows are made of large pages, with nothing
// mapped there; otherwise the system's choice (nullptr).
void* window_place(std::size_t window_size, std::size_t length) {
  if (window_size % large_page != 0) return nullptr;
  void* reserved = ::mmap(nullptr, length + large_page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(reserved);
  const std::uintptr_t place = (start + large_page - 1) / large_page * large_page;
  // The reservation around the place goes; the place itself is mapped over.
  if (place != start) ::munmap(reserved, place - start);
  const std::uintptr_t end = start + length + large_page;
  if (end != place + length) ::munmap(reinterpret_cast<void*>(place + length), end - (place + length));
  return reinterpret_cast<void*>(place);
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
  struct stat status {};
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) return windows;
  windows.file_size = static_cast<std::uint64_t>(status.st_size);
  if (window_size == 0 || windows_in_use) return windows;
  const std::size_t page = page_size();
  const std::size_t size = whole_pages(window_size, page);
  if (!worth_windows(windows.file_size, size, page)) return windows;
  watch_for_bus_errors();
  // Read once from start to end, as cat does: the kernel reads further
  // ahead of a scan that comes from the disk.
  ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
  windows_in_use = true;
  windows.size = size;
  return windows;
}

bool next_window(FileWindows& windows, int handle, const std::string& path, const unsigned char*& bytes,
                 std::size_t& count) {
  if (windows.size == 0) return false;
  struct stat status {};
  if (::fstat(handle, &status) != 0) fail_errno("read " + message_quote(path), path, errno);
  if (static_cast<std::uint64_t>(status.st_size) < windows.file_size) fail_cut_short(windows, path);
  const std::size_t page = page_size();
  const std::size_t window = next_window_length(windows, page);
  if (window == 0) return leave_to_read(windows, handle, path);
  // The next window takes the place of this one, in one call; a shorter
  // last one gives back the rest of the place.
  const std::size_t length = window + page;
  if (windows.mapping != nullptr && length < windows.mapping_size) {
    ::munmap(static_cast<unsigned char*>(windows.mapping) + length, windows.mapping_size - length);
    windows.mapping_size = length;
  }
  void* place = windows.mapping ? windows.mapping : window_place(windows.size, length);
  void* mapping = ::mmap(place, length, PROT_READ, MAP_PRIVATE | (place ? MAP_FIXED : 0), handle,
                         static_cast<off_t>(windows.next));
  // A file system that maps nothing still reads.
  if (mapping == MAP_FAILED) {
    // The place reserved for the first window is not left behind.
    if (windows.mapping == nullptr && place != nullptr) ::munmap(place, length);
    return leave_to_read(windows, handle, path);
  }
  windows.mapping = mapping;
  windows.mapping_size = length;
  // From a cold cache, a fault in a window asked for large pages reads the
  // file 2 MiB at a time and the next 2 MiB ahead: about 4 % quicker than
  // the usual read-around here. A system without them ignores the advice.
  ::madvise(mapping, length, MADV_HUGEPAGE);
  windows.next += window;
  windows.length = window;
  bytes = static_cast<const unsigned char*>(mapping);
  count = window;
  return true;
}

void read_window(FileWindows& windows, const std::string& path, void (*work)(void*), void* context) {
  if (sigsetjmp(window_read_start, 0) != 0) fail_cut_short(windows, path);
  window_read_running = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  work(context);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  window_read_running = 0;
}

void end_windows(FileWindows& windows) {
  unmap(windows);
  if (windows.size != 0) windows_in_use = false;
  windows.size = 0;
}

}  // namespace quoxel
