// SPDX-License-Identifier: MIT
// The fast path of the quote scan: lines checked against the key where they
// stand in the read buffer, 64 bytes at a time, with the line rules' answer
// for every line it passes. Lines it cannot take in place are handed back
// to the line reader.
#pragma once

#include <cstddef>
#include <string_view>

namespace quoxel {

enum class LineScanStop {
  found,        // the key line was passed; next is the start of the line after it
  handed_over,  // next starts a line that needs the line rules: one with NUL,
                // Ctrl-Z or an LF of its own, or one too long to hold
  ran_out,      // fewer than 64 bytes are left; next starts the first line not passed
};

struct LineScan {
  LineScanStop stop = LineScanStop::ran_out;
  std::size_t next = 0;
  long lines = 0;           // lines passed, a found key line included
  bool lf_pending = false;  // the last line passed ended with the buffer's last byte, a CR
};

// How many bytes past count the scan may read (and ignore).
inline constexpr std::size_t line_scan_overread = 8;

// Scans buffer[from, count) for a line that, its leading and trailing spaces
// removed, equals key (not empty). Every line passed ended in a CR, or a CR
// LF, and holds no other special byte. The buffer must be readable up to
// count + line_scan_overread.
LineScan scan_for_key_line(const unsigned char* buffer, std::size_t from, std::size_t count, std::string_view key);

// The same scan a byte at a time, which machines without AVX2 use; the tests
// hold both to the same answers.
LineScan scan_for_key_line_portable(const unsigned char* buffer, std::size_t from, std::size_t count,
                                    std::string_view key);

// For tests and fuzzing: when on, scan_for_key_line takes the portable path
// even where the processor has AVX2, so that the whole reader runs on it.
void force_portable_line_scan(bool on);

}  // namespace quoxel
