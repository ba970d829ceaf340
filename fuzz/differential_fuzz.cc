// SPDX-License-Identifier: MIT
// The buffered reader against the byte-at-a-time model: any difference in
// any step, with any buffer size, on the fast scan and on its portable
// fallback, is a finding.
//
// Input: a mode byte, a script length byte, the script, then the bytes.
// Mode bit 0: the portable scan. Bit 7: the file is read through windows of
// one page, with the bytes placed after filler lines so that they straddle
// the end of the 18th window (the next two bytes, after the mode, say how far
// before it they start) and more filler after them (the two bytes after
// those say how much, up to three pages), so that the last window gives way
// to read() before, among or after them. Otherwise bit 1: the real buffer
// size, the bytes straddling the end of the first read in the same way.
// Otherwise a buffer of 1 to 32 bytes (mode / 4), which windows use too for
// what they leave to read(). Anywhere in the bytes, 0xFE n stands for 32,760
// + n % 16 bytes of 'x', so that lines reach the length limit from both sides.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/line_scan.h"
#include "input/text_file.h"
#include "line_model.h"

namespace {

std::string expanded(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) == 0xFE && i + 1 < bytes.size()) {
      out.append(32760 + static_cast<unsigned char>(bytes[++i]) % 16, 'x');
    } else {
      out += bytes[i];
    }
  }
  return out;
}

// Lines of 40 bytes (CR LF included) and a shorter first one: exactly size bytes.
std::string filler(std::size_t size) {
  std::string text;
  if (size % 40 == 1) text += "\r";
  if (size % 40 >= 2) text += std::string(size % 40 - 2, 'f') + "\r\n";
  while (text.size() < size) text += std::string(38, 'f') + "\r\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const unsigned mode = data[0];
  const bool windows = mode & 0x80;
  const bool real_size = !windows && (mode & 2);
  std::size_t capacity = mode / 4 % 32 + 1;
  std::size_t window = 0;
  std::size_t after = 0;
  std::size_t at = 1;
  std::string bytes;
  if (windows) {
    if (size < 9) return 0;
    window = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t before_end = (data[1] | data[2] << 8) % window;
    after = (data[3] | data[4] << 8) % (3 * window);
    at = 5;
    bytes = filler(18 * window - before_end);
  } else if (real_size) {
    capacity = quoxel::text_file_buffer_size;
    const std::size_t before_end = (data[1] | data[2] << 8) % 4096;
    at = 3;
    bytes = filler(capacity - before_end);
  }
  const std::size_t script_size = std::min<std::size_t>(data[at] % 16 + 1, size - at - 1);
  const std::string_view script(reinterpret_cast<const char*>(data) + at + 1, script_size);
  bytes += expanded(std::string_view(reinterpret_cast<const char*>(data) + at + 1 + script_size,
                                     size - at - 1 - script_size));
  bytes += filler(after);
  quoxel::force_portable_line_scan(mode & 1);
  const std::string difference = quoxel::testing::compare_reader_with_model(bytes, script, capacity, window);
  quoxel::force_portable_line_scan(false);
  if (!difference.empty()) {
    std::fprintf(stderr, "reader and model differ: %s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
