// SPDX-License-Identifier: MIT
// Every file this program touches is a text file read or written line by
// line through a buffer.
//
// Reading: a CR ends a line and an LF right after it is consumed; an LF
// alone is content, and so is a CR directly after such an LF; NUL bytes are
// dropped. The data ends at the physical end or at the first Ctrl-Z (0x1A),
// whichever comes first; nothing at or after that Ctrl-Z is read.
// Writing: bytes go out unchanged; write_line adds CR LF and nothing else is
// ever added, no Ctrl-Z at the close either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/file_handle.h"
#include "base/file_replacement.h"
#include "input/file_window.h"

namespace quoxel {

enum class FileMode { reading, writing };

// A buffer and where its bytes start: on a page, since the kernel's copy
// into a buffer that starts just past one (as an allocation of this size
// from the C library does) runs several times slower on some processors.
struct TextFileBuffer {
  std::unique_ptr<unsigned char[]> storage;
  unsigned char* start = nullptr;
  unsigned char* get() const { return start; }
};

// One open file. Move-only: it owns its handle and buffer. A reading file
// destroyed while still open is closed; a writing one is abandoned, leaving
// its target as it was (written in place: what was written stays).
struct TextFile {
  FileMode mode = FileMode::reading;
  int handle = -1;
  std::string path;
  TextFileBuffer buffer;
  std::size_t capacity = 0;
  const unsigned char* bytes = nullptr;  // reading: the bytes at hand, in buffer or in a window
  std::size_t count = 0;     // reading: valid bytes at hand; writing: bytes waiting in buffer
  std::size_t position = 0;  // reading: next unread byte at hand
  FileWindows windows;       // reading: a large file is read through these
  bool window_at_hand = false;   // reading: bytes is the window itself, read only through read_window
  bool copy_of_window = false;   // reading: bytes is buffer, holding the window's bytes from copied_from
  std::size_t copied_from = 0;
  std::uint64_t taken_in = 0;    // reading: bytes of the file mapped or read so far
  bool end_of_data = false;  // reading: physical end or Ctrl-Z met; stays set
  long lines_read = 0;       // reading: lines taken by read_line and read_integer
  std::uint64_t bytes_in = 0;  // reading: bytes brought in from the file so far
  bool seen_cr = false;      // reading: a CR came in with the bytes read so far
  bool seen_lf = false;      // reading: an LF did
  bool utf16 = false;        // reading: its first bytes are a UTF-16 byte order mark
  std::string target;        // writing: the file that close_file replaces
  std::string temporary;     // writing: the named file where the new content waits, if any
  bool in_place = false;     // writing: straight into target
  int folder = -1;           // writing: the replacement's hold on target's folder

  TextFile() = default;
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();
};

// Size of the buffer through which every file is read and written.
inline constexpr std::size_t text_file_buffer_size = 128 * 1024;

// The most raw bytes one line may take, NUL bytes and the spaces before a
// number included: far above any real line, it only stops an endless stream.
inline constexpr std::size_t max_raw_line_bytes = 1024 * 1024;

// Opens an existing file. A large regular file is read through windows of
// window_size bytes (none: 0). Throws Failure when it cannot be opened.
TextFile open_for_reading(const std::string& path, std::size_t window_size = file_window_size);

// The same for a companion, which must end on any input: a file that is
// not a regular one (a FIFO, a device) is refused at once, with Failure
// naming what it is (open_regular_read_handle).
TextFile open_regular_for_reading(const std::string& path, std::size_t window_size = file_window_size);

// Opens the way to a new content for path, which replaces the former one
// (or creates the file) as one step at close_file. Throws Failure when the
// file could be neither opened for writing nor created.
TextFile open_for_writing(const std::string& path);

// Whether a file's first bytes are a UTF-16 byte order mark (FF FE, or FE
// FF), as Notepad starts a file it saves as "Unicode": such text has a NUL
// byte beside every ASCII letter, which the line rules drop, and its CR and
// LF stand apart, so it reads otherwise than it shows.
bool starts_as_utf16(std::string_view first_bytes);

// The hint for such a file in a message, after "<file>: ".
inline constexpr std::string_view utf16_advice =
    "it is UTF-16 text (Notepad's \"Unicode\"), a NUL byte beside every letter: save it as ANSI or UTF-8";

// Closes a reading file. A file read with LF line ends and no CR at all
// (saved on a Unix machine) leaves a notice that says so, since its lines
// then read as one, and so does a file that starts_as_utf16: the run goes
// on, as the line rules want.
// Writes out the waiting bytes and closes; a writing file then takes its
// target's place, and its folder is synced, or with later, put on that list
// for sync_folders. Throws Failure on a failed write, sync, close or rename:
// the target is then as before and nothing of the new content remains.
void close_file(TextFile& file, FolderSyncs* later = nullptr);

// A writing file: writes out the waiting bytes and syncs them to the disk,
// without yet putting the file in its target's place (close_file does), so
// that two files can both be complete before either replaces its old one.
// Throws Failure as close_file does, the target then as it was.
void sync_file(TextFile& file);

// True when the end of data comes before the next byte. Throws Failure on a
// read error.
bool at_end(TextFile& file);

// One line without its line end. Throws Failure when the data ends before the
// line's first byte, when the line exceeds max_text_length, or on a read error.
std::string read_line(TextFile& file);

// Reads one line as read_line does, and tells whether it equals key once its
// leading and trailing spaces are removed. The line is compared where it
// stands in the buffer whenever it can be; it is not kept. Throws as
// read_line does.
bool read_line_equals_trimmed(TextFile& file, std::string_view key);

// Reads lines as read_line does until one equals key once its leading and
// trailing spaces are removed, or the data ends. True when one did; the next
// read then starts after it. Lines are checked where they stand in the
// buffer, 64 bytes at a time. Throws as read_line does.
bool skip_to_trimmed_line(TextFile& file, std::string_view key);

// One number field, by the rule of field_to_integer; the rest of the line is
// left unread. Throws Failure when the data ends before any byte other than a
// space, when the value is out of the 16-bit range, or on a read error.
std::int16_t read_integer(TextFile& file);

// Appends the bytes unchanged. A failed write abandons the file at once (the
// target stays as it was) and throws Failure.
void write_text(TextFile& file, std::string_view text);

// write_text, then CR LF.
void write_line(TextFile& file, std::string_view text);

}  // namespace quoxel
