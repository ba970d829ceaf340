// SPDX-License-Identifier: MIT
// Reading a large regular file through a sliding mapping instead of read():
// the bytes are looked at where the page cache holds them, never copied,
// and only one window of them is mapped at a time, so the memory a run
// takes stays flat whatever the file's size.
//
// Every window has a whole page of the file after it that the line scan may
// read past its end: the last window takes what is left of the file but for
// its last page or two, and read() takes those.
//
// A file cut short while it is read takes the window's bytes from under
// the reader: touching a page no longer in the file is a bus error. So a
// window is only ever read inside read_window, which stops that read at
// once when it happens and fails: the file was cut short while it was
// read. Nothing read from a page that went away is ever looked at again,
// and a cut that comes between windows is caught before the next is mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quoxel {

struct FileWindows {
  std::size_t size = 0;          // bytes of the file per window, whole pages; 0 when read() does it all
  std::uint64_t next = 0;        // where in the file the next window starts
  std::uint64_t file_size = 0;   // a regular file's size when it was opened; 0 for any other file
  void* mapping = nullptr;       // the window now mapped, with its page after it
  std::size_t mapping_size = 0;
  std::size_t length = 0;        // bytes of the file in the window now mapped: size, or fewer in the last
};

// Bytes per window unless a caller asks for others: one large page of the
// page cache, which is mapped in one go.
inline constexpr std::size_t file_window_size = 2 * 1024 * 1024;

// Windows of about window_size bytes (rounded up to whole pages) for the file
// open at handle, when it is a regular file of at least a window and a page,
// and no other file is read through windows now. Otherwise none: size is 0.
// Either way file_size is set for a regular file.
//
// Mapping nearly all of a file is quicker than copying it, the more so where
// the page cache holds it in large pages, but the pages mapped count toward
// the memory a run takes. From one window on, that is one window whatever
// the file's size; a smaller file is left to read(), which keeps it at one
// buffer.
FileWindows plan_windows(int handle, std::size_t window_size);

// Maps the next window in place of the current one and points bytes and
// count (its length) at it; they may be read only inside read_window. False
// when there is none left to map: handle then stands at the first byte not
// mapped yet, for read() to go on from, and the windows are done with.
// Throws Failure, naming path, when the file was cut short since it was
// opened.
bool next_window(FileWindows& windows, int handle, const std::string& path, const unsigned char*& bytes,
                 std::size_t& count);

// Runs work(context), which reads the window now mapped (and nothing else
// that could fault). When the file loses a page of the window meanwhile,
// work is stopped where it stands, the windows are ended, and Failure is
// thrown, naming path: so work must hold nothing that needs undoing, no
// allocation, lock or object with a destructor of its own.
void read_window(FileWindows& windows, const std::string& path, void (*work)(void*), void* context);

// read_window for a lambda (captures by reference only).
template <typename Work>
void read_window(FileWindows& windows, const std::string& path, Work& work) {
  read_window(windows, path, [](void* context) { (*static_cast<Work*>(context))(); }, &work);
}

// Unmaps the current window, if any; the file is read through no window
// afterwards.
void end_windows(FileWindows& windows);

// Ends the windows and throws Failure, naming path: the file was cut short
// while it was read.
[[noreturn]] void fail_cut_short(FileWindows& windows, const std::string& path);

// The rules every platform's windows follow (file_window.cc); the mapping
// itself is the platform's (file_window_posix.cc).

// bytes rounded up to whole pages.
std::size_t whole_pages(std::size_t bytes, std::size_t page);

// Whether a file of file_size bytes is read through windows of window
// bytes: it holds at least one and a page.
bool worth_windows(std::uint64_t file_size, std::size_t window, std::size_t page);

// The length of the next window, so that it and a page after it lie inside
// the file as it was when it was opened: a whole window where one fits,
// else the rest but for its last page or two, in whole pages; 0 when not
// even a page is left for it.
std::size_t next_window_length(const FileWindows& windows, std::size_t page);

}  // namespace quoxel
