// The buffered reader against the byte-at-a-time model: any difference in
// any step, with any buffer size, is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "line_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t capacity = data[0] % 33 + 1;
  const std::size_t script_size = std::min<std::size_t>(data[1] % 16 + 1, size - 2);
  const std::string_view script(reinterpret_cast<const char*>(data) + 2, script_size);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2 + script_size, size - 2 - script_size);
  const std::string difference = quoxel::testing::compare_reader_with_model(bytes, script, capacity);
  if (!difference.empty()) {
    std::fprintf(stderr, "reader and model differ: %s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
