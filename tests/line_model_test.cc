// SPDX-License-Identifier: MIT
// The buffered reader against the byte-at-a-time model, on every buffer size
// that can split a line end, a NUL or a Ctrl-Z across two reads.
#include "line_model.h"

#include "input/text_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

// Filler lines of exactly size bytes, each ended by CR LF (or a lone CR for
// a single byte), none of them special to the scan. The first line is 64
// bytes: the line reader takes it before the block scan starts, so the
// scan's blocks then lie at multiples of 64 in the file.
std::string filler(std::size_t size) {
  std::string text = std::string(62, 'h') + "\r\n";
  size -= 64;
  const std::size_t first = size % 40;
  if (first == 1) text += "\r";
  if (first >= 2) text += std::string(first - 2, 'f') + "\r\n";
  for (std::size_t n = first; n < size; n += 40) text += std::string(38, 'f') + "\r\n";
  return text;
}

// The fast scan keeps the line rules at every offset of two consecutive
// 64-byte blocks: in the middle of the real read buffer, where the first read
// ends, where a window of a mapped file ends, where a shorter last window
// ends, and where the last window gives way to read(). The features: an LF
// CR pair (the CR is content), a line of exactly the limit and one past it,
// a CR LF ending the buffer with a bare LF after it, and a key line starting
// there.
TEST(ReaderAgainstModel, FastScanAtEveryOffsetOfTwoBlocksAtBufferAndWindowEnds) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const struct {
    std::size_t base;
    std::size_t window;
    std::size_t after;  // filler after the key line's entry
  } places[] = {
      {text_file_buffer_size / 2 - 64, 0, 300},
      {text_file_buffer_size - 128, 0, 300},
      // The 17th window ends at the base's second block; windows go on
      // after it.
      {17 * page - 64, page, 2 * page},
      // Windows of three pages: the file ends between 18 and 19 pages, so
      // the sixth and last window holds two pages and ends at the base's
      // second block, a page or more before the file's end.
      {17 * page - 64, 3 * page, page + page / 4},
      // The file ends a page and a half after the base's second block: the
      // last window ends there, and read() goes on.
      {18 * page - 64, page, page + page / 2},
  };
  const struct {
    const char* name;
    std::string (*at)(std::size_t position, const std::string& tail);
  } features[] = {
      {"LF CR pair", [](std::size_t p, const std::string& t) { return filler(p) + "a\n\rb\r\n" + t; }},
      {"line of 32767 bytes",
       [](std::size_t p, const std::string& t) { return filler(p - 32767) + std::string(32767, 'x') + "\r\n" + t; }},
      {"line of 32768 bytes",
       [](std::size_t p, const std::string& t) { return filler(p - 32768) + std::string(32768, 'x') + "\r\n" + t; }},
      {"CR LF, then a line starting with LF",
       [](std::size_t p, const std::string& t) { return filler(p + 1) + "\n" + t; }},
      {"key line", [](std::size_t p, const std::string& t) { return filler(p) + t; }},
  };
  for (const auto& place : places) {
    const std::string tail = "7:\r\nfirst\r\nsecond\r\n" + filler(place.after);
    for (std::size_t offset = 0; offset < 128; ++offset) {
      for (const auto& feature : features) {
        SCOPED_TRACE(std::string(feature.name) + " at " + std::to_string(place.base + offset) + ", window " +
                     std::to_string(place.window));
        ASSERT_EQ(compare_reader_with_model(feature.at(place.base + offset, tail), "411441", text_file_buffer_size,
                                            place.window),
                  "");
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
