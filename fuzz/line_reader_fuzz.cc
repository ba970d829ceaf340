// SPDX-License-Identifier: MIT
// The line reader over arbitrary bytes and buffer sizes: no crash, and every
// line it gives obeys the rules (no NUL, within the length limit).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/failure.h"
#include "input/text.h"
#include "input/text_file.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const quoxel::testing::MemoryFile memory(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  quoxel::TextFile file = quoxel::open_for_reading(memory.path);
  file.capacity = data[0] % 17 + 1;
  try {
    while (!quoxel::at_end(file)) {
      const std::string line = quoxel::read_line(file);
      if (line.find('\0') != std::string::npos || line.size() > quoxel::max_text_length) std::abort();
    }
    quoxel::read_line(file);
    std::abort();  // a read past the end must fail
  } catch (const quoxel::Failure&) {
  }
  return 0;
}
