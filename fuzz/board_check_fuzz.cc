// SPDX-License-Identifier: MIT
// A configuration and a quote file, both arbitrary, through quoxel-check's
// reading of a board: no crash, and the report within its bounds, in
// findings and in bytes. The screen paths are only looked at, never
// written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_command.h"
#include "base/failure.h"
#include "input/text.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t config_size = std::min<std::size_t>((data[0] | data[1] << 8), size - 2);
  const std::string_view config_bytes(reinterpret_cast<const char*>(data) + 2, config_size);
  const std::string_view quote_bytes(reinterpret_cast<const char*>(data) + 2 + config_size, size - 2 - config_size);
  const quoxel::testing::MemoryFile config_file(config_bytes);
  const quoxel::testing::MemoryFile quote_file(quote_bytes);
  try {
    const std::vector<quoxel::Finding> findings = quoxel::check_board(config_file.path, quote_file.path);
    if (findings.size() > quoxel::max_board_findings) std::abort();
    for (const quoxel::Finding& finding : findings) {
      // A quoted name takes at most four bytes for each of its own.
      if (quoxel::format_finding(finding).size() > 4 * quoxel::max_text_length + 512) std::abort();
      for (const char c : quoxel::format_finding(finding)) {
        if (static_cast<unsigned char>(c) < 0x20) std::abort();  // no control byte reaches the terminal
      }
    }
  } catch (const quoxel::Failure&) {
  }
  return 0;
}
