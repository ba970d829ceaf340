// The buffered reader against the byte-at-a-time model, on every buffer size
// that can split a line end, a NUL or a Ctrl-Z across two reads.
#include "line_model.h"

#include <gtest/gtest.h>

#include <random>

#include "test_support.h"

namespace quoxel::testing {
namespace {

TEST(ReaderAgainstModel, BufferBoundariesAtEveryInterestingPosition) {
  // Each piece is placed so that its bytes straddle every split point of
  // the small buffers below.
  const std::string pieces[] = {"\r\n", "\r\r\n", "\n\r", "\n\n\r\r", "\x1A", "\r\x1A", std::string("\0", 1),
                                std::string("\n\0\r", 3), " ,", "  \r\n", "12 ,"};
  for (const std::string& piece : pieces) {
    for (std::size_t lead = 0; lead < 9; ++lead) {
      const std::string bytes = std::string(lead, 'a') + piece + "tail\r\n" + piece + "7\r\nend";
      for (std::size_t capacity = 1; capacity <= 9; ++capacity) {
        for (const char* script : {"111111", "2121012", "01010101"}) {  // 0 at_end, 1 read_line, 2 read_integer
          SCOPED_TRACE(visible(bytes) + " buffer " + std::to_string(capacity));
          EXPECT_EQ(compare_reader_with_model(bytes, script, capacity), "");
        }
      }
    }
  }
}

TEST(ReaderAgainstModel, RandomBytesOfTheBytesThatMatter) {
  const char alphabet[] = {'a', '7', ' ', ',', '.', 'E', '-', '\r', '\n', '\0', '\x1A', '\t'};
  std::mt19937 pick(20261222);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(pick() % 40, ' ');
    for (char& b : bytes) b = alphabet[pick() % sizeof alphabet];
    std::string script(pick() % 12 + 1, '\0');
    for (char& op : script) op = static_cast<char>('0' + pick() % 3);
    const std::size_t capacity = pick() % 6 + 1;
    SCOPED_TRACE(visible(bytes));
    ASSERT_EQ(compare_reader_with_model(bytes, script, capacity), "");
  }
}

TEST(ReaderAgainstModel, LongLinesAcrossFullBuffers) {
  const std::string bytes = std::string(70000, 'x') + "\r\n" + std::string(32767, 'y') + "\r\n" + "z";
  EXPECT_EQ(compare_reader_with_model(bytes, "1111", 65536), "");
  EXPECT_EQ(compare_reader_with_model(bytes.substr(70002), "1010", 4096), "");
}

}  // namespace
}  // namespace quoxel::testing
