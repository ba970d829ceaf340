// SPDX-License-Identifier: MIT
#include "input/line_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace quoxel {
namespace {

// Checks the search against answers known beforehand: one test plants a special byte among x's at
// varying places and start offsets, the other searches bytes without any special one and expects
// the end.
TEST(FindSpecialByte, FindsTheFirstAtEveryOffsetAndAlignment) {
  for (const char special : {'\0', '\n', '\r', '\x1A'}) {
    for (std::size_t lead = 0; lead < 20; ++lead) {
      // Places 0 to 69 reach into the fifth block of 16; the later CR stands at 72 at most, within
      // the 80 bytes searched.
      for (std::size_t where = 0; where < 70; ++where) {
        std::string bytes(lead + 80, 'x');
        bytes[lead + where] = special;
        bytes[lead + where + 3] = '\r';  // a later one must not win
        const auto* from = reinterpret_cast<const unsigned char*>(bytes.data()) + lead;
        ASSERT_EQ(find_special_byte(from, from + 80) - from, static_cast<std::ptrdiff_t>(where))
            << "special " << static_cast<int>(special) << " lead " << lead;
      }
    }
  }
}

TEST(FindSpecialByte, NoneFoundGivesTheEnd) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (!is_special_byte(static_cast<unsigned char>(b))) bytes += static_cast<char>(b);
  }
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  // Sizes run from the empty range to all 252 ordinary bytes, so lengths that are no multiple of
  // 16 are covered too.
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    ASSERT_EQ(find_special_byte(from, from + size), from + size) << size;
  }
}

}  // namespace
}  // namespace quoxel
