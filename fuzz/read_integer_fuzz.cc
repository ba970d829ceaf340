// SPDX-License-Identifier: MIT
// The number rule over arbitrary fields: no crash, results in range, and a
// field of plain digits gives its own value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "input/number_field.h"
#include "input/text_file.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int16_t> value = quoxel::field_to_integer(bytes);
  if (!bytes.empty() && bytes.size() <= 4 && bytes.find_first_not_of("0123456789") == std::string_view::npos) {
    if (!value || *value != std::stoi(std::string(bytes))) std::abort();
  }

  const quoxel::testing::MemoryFile memory(bytes);
  quoxel::TextFile file = quoxel::open_for_reading(memory.path);
  try {
    quoxel::read_integer(file);
    quoxel::at_end(file);
  } catch (const quoxel::Failure&) {
  }
  return 0;
}
