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
  const std::string pieces[] = {" 7: \r\n", "7:\r", "\r\n", "\r\r\n", "\n\r", "\n\n\r\r", "\x1A", "\r\x1A", std::string("\0", 1),
                                std::string("\n\0\r", 3), " ,", "  \r\n", "12 ,"};
  for (const std::string& piece : pieces) {
    for (std::size_t lead = 0; lead < 9; ++lead) {
      const std::string bytes = std::string(lead, 'a') + piece + "tail\r\n" + piece + "7\r\nend";
      for (std::size_t capacity = 1; capacity <= 9; ++capacity) {
        // 0 at_end, 1 read_line, 2 read_integer, 3 read_line_equals_trimmed,
        // 4 skip_to_trimmed_line
        for (const char* script : {"111111", "2121012", "01010101", "0303030303", "3131323", "411411", "4444"}) {
          SCOPED_TRACE(visible(bytes) + " buffer " + std::to_string(capacity));
          EXPECT_EQ(compare_reader_with_model(bytes, script, capacity), "");
        }
      }
    }
  }
}

TEST(ReaderAgainstModel, RandomBytesOfTheBytesThatMatter) {
  const char alphabet[] = {'a', '7', ':', ' ', ',', '.', 'E', '-', '\r', '\n', '\0', '\x1A', '\t'};
  std::mt19937 pick(20261222);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(pick() % 40, ' ');
    for (char& b : bytes) b = alphabet[pick() % sizeof alphabet];
    std::string script(pick() % 12 + 1, '\0');
    for (char& op : script) op = static_cast<char>('0' + pick() % 5);
    const std::size_t capacity = pick() % 6 + 1;
    SCOPED_TRACE(visible(bytes));
    ASSERT_EQ(compare_reader_with_model(bytes, script, capacity), "");
  }
}

TEST(ReaderAgainstModel, RandomBytesThroughTheBlockScan) {
  // Long runs of ordinary bytes, so that whole 64-byte blocks reach the
  // block scan, with key lines, tabs and the special bytes sprinkled in.
  const std::string pieces[] = {"a", "aaaaaaaaaaaaaaaa", " ", "7:", " 7: ", "\t", "\r\n", "\r", "\n",
                                std::string("\0", 1), "\x1A", "\r\n7:\r\n"};
  const std::size_t capacities[] = {64, 65, 100, 127, 128, 129, 200, 1000, 65536};
  std::mt19937 pick(64);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const std::size_t parts = pick() % 120;
    for (std::size_t i = 0; i < parts; ++i) {
      const std::size_t which = pick() % 100;
      // Mostly ordinary bytes and line ends; the rare special ones now and then.
      bytes += which < 40 ? pieces[1] : which < 55 ? pieces[0] : which < 65 ? pieces[6] : pieces[which % 12];
    }
    std::string script(pick() % 8 + 1, '4');
    for (char& op : script) {
      if (pick() % 3 == 0) op = static_cast<char>('0' + pick() % 5);
    }
    const std::size_t capacity = capacities[pick() % 9];
    SCOPED_TRACE(visible(bytes) + " script " + script + " buffer " + std::to_string(capacity));
    ASSERT_EQ(compare_reader_with_model(bytes, script, capacity), "");
  }
}

TEST(ReaderAgainstModel, BlockScanAtBufferAndBlockBoundaries) {
  // CR as the last byte of a buffer, CR LF split across two reads, Ctrl-Z,
  // NUL or a lone LF on a boundary, a key line straddling one.
  const std::string pieces[] = {"\r\n", "\r", "\r\r\n", "\x1A", std::string("\0", 1), "\n", " 7: \r\n", "7:\r\n",
                                "7:\r", "\t7:\r\n"};
  for (const std::string& piece : pieces) {
    for (std::size_t lead = 50; lead <= 140; ++lead) {
      const std::string bytes = "x\r\n" + std::string(lead, 'a') + piece + "b\r\n7:\r\nfirst\r\nsecond\r\n" +
                                std::string(70, 'c') + "\r\n";
      for (std::size_t capacity : {64, 65, 128}) {
        for (const char* script : {"4111", "4411", "41", "1441"}) {
          SCOPED_TRACE(visible(piece) + " lead " + std::to_string(lead) + " buffer " + std::to_string(capacity) +
                       " script " + script);
          ASSERT_EQ(compare_reader_with_model(bytes, script, capacity), "");
        }
      }
    }
  }
}

TEST(ReaderAgainstModel, LongLinesAcrossFullBuffers) {
  const std::string bytes = std::string(70000, 'x') + "\r\n" + std::string(32767, 'y') + "\r\n" + "z";
  EXPECT_EQ(compare_reader_with_model(bytes, "1111", 65536), "");
  EXPECT_EQ(compare_reader_with_model(bytes.substr(70002), "1010", 4096), "");
  EXPECT_EQ(compare_reader_with_model(bytes, "3333", 65536), "");
  EXPECT_EQ(compare_reader_with_model(bytes, "4", 65536), "");
  const std::string at_the_limit = std::string(32765, ' ') + "7:\r\n" + std::string(32766, ' ') + "7:\r\n";
  EXPECT_EQ(compare_reader_with_model(at_the_limit, "3333", 65536), "");
  EXPECT_EQ(compare_reader_with_model(at_the_limit, "4141", 65536), "");
}

}  // namespace
}  // namespace quoxel::testing
