// SPDX-License-Identifier: MIT
#include "input/line_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quoxel {
namespace {

// The scan of bytes from their start, by the portable path or the fastest
// the processor has.
LineScan scan(const std::string& bytes, std::string_view key, bool portable = false) {
  std::string padded = bytes + std::string(line_scan_overread, '\0');
  const auto* buffer = reinterpret_cast<const unsigned char*>(padded.data());
  return portable ? scan_for_key_line_portable(buffer, 0, bytes.size(), key)
                  : scan_for_key_line(buffer, 0, bytes.size(), key);
}

std::string lines_of(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "a line of sayings " + std::to_string(i) + "\r\n";
  return text;
}

TEST(ScanForKeyLine, StopsAfterTheKeyLine) {
  const std::string before = lines_of(10) + "  250:  \r\n";
  const LineScan result = scan(before + "quote\r\n" + lines_of(10), "250:");
  EXPECT_EQ(result.stop, LineScanStop::found);
  EXPECT_EQ(result.next, before.size());
  EXPECT_EQ(result.lines, 11);
}

TEST(ScanForKeyLine, NearMissesAreNotTheKey) {
  const LineScan result = scan(lines_of(5) + "1250:\r\n250: x\r\n\t250:\r\n0250:\r\n" + lines_of(10), "250:");
  EXPECT_EQ(result.stop, LineScanStop::ran_out);
}

TEST(ScanForKeyLine, HandsOverALineWithALoneLfOrNul) {
  for (const std::string& odd : {std::string("\n"), std::string("\0", 1), std::string("\x1A")}) {
    const std::string before = lines_of(4);
    const LineScan result = scan(before + "text" + odd + "more\r\n" + lines_of(10), "7:");
    EXPECT_EQ(result.stop, LineScanStop::handed_over);
    EXPECT_EQ(result.next, before.size());
    EXPECT_EQ(result.lines, 4);
  }
}

// Wherever a byte that changes the line rules falls among the blocks, the
// line that holds it is handed over: the quick look tests an LF from the byte
// before it, which for the first block it takes lies in the block the exact
// scan took.
TEST(ScanForKeyLine, HandsOverAtAnOddByteAtEveryOffset) {
  for (const std::string& odd : {std::string("\n"), std::string("\0", 1), std::string("\x1A")}) {
    for (std::size_t at = 0; at < 400; ++at) {
      SCOPED_TRACE("byte " + std::to_string(static_cast<unsigned char>(odd[0])) + " at " + std::to_string(at));
      std::string bytes;
      while (bytes.size() + 10 <= at) bytes += "aaaaaaaa\r\n";
      const std::size_t line_start = bytes.size();
      bytes += std::string(at - line_start, 'b') + odd + "more\r\n" + lines_of(20);
      for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable ? "portable" : "fastest");
        const LineScan result = scan(bytes, "7:", portable);
        EXPECT_EQ(result.stop, LineScanStop::handed_over);
        EXPECT_EQ(result.next, line_start);
        EXPECT_EQ(result.lines, static_cast<long>(at / 10));
      }
    }
  }
}

// Empty lines are as many line ends as a block can hold: the quick look's
// per-byte counts of them must not wrap.
TEST(ScanForKeyLine, CountsEveryLineOfALongRunOfEmptyLines) {
  for (const std::string line_end : {"\r", "\r\n"}) {
    SCOPED_TRACE(line_end.size() == 1 ? "CR" : "CR LF");
    const std::string before = "first\r\n";
    std::string bytes = before;
    for (int i = 0; i < 40000; ++i) bytes += line_end;
    bytes += "7:\r\n";
    const std::size_t after_key = bytes.size();
    bytes += "quote\r\n" + lines_of(10);
    for (const bool portable : {false, true}) {
      SCOPED_TRACE(portable ? "portable" : "fastest");
      const LineScan result = scan(bytes, "7:", portable);
      EXPECT_EQ(result.stop, LineScanStop::found);
      EXPECT_EQ(result.next, after_key);
      EXPECT_EQ(result.lines, 1 + 40000 + 1);
    }
  }
}

TEST(ScanForKeyLine, LeavesTheLastBytesToTheLineReader) {
  const LineScan result = scan("short\r\n7:\r\n", "7:");
  EXPECT_EQ(result.stop, LineScanStop::ran_out);
  EXPECT_EQ(result.next, 0u);
  EXPECT_EQ(result.lines, 0);
}

// The quick look passes whole blocks of ordinary lines and stops at the
// block that holds the key line's end; the key line then starts after the
// last CR of the blocks it passed. With that CR at a block's first byte,
// the key's last bytes and the line's start both lie in blocks the quick
// look passed, within its first chunks.
TEST(ScanForKeyLine, FindsAKeyLineWhoseCrOpensABlockAfterPassedBlocks) {
  const struct {
    const char* name;
    std::string key;
    std::string key_line;  // as it stands in the file, without its line end
  } keys[] = {
      {"key of one byte", "7", "7"},
      {"short key", "7:", "7:"},
      {"key of three bytes", "17:", "17:"},
      {"longest key", "-32767:", "-32767:"},
      {"key with spaces around it", "250:", "  250:   "},
  };
  for (const std::size_t cr_at : {std::size_t{2048}, std::size_t{4096} + 64 * 7, std::size_t{16000},
                                  std::size_t{16064}, std::size_t{20480}}) {
    for (const auto& k : keys) {
      SCOPED_TRACE(std::string(k.name) + ", CR at " + std::to_string(cr_at));
      ASSERT_EQ(cr_at % 64, 0u);
      // Ordinary lines up to the key line, the last one padded so that the
      // key line's CR falls on cr_at.
      std::string before;
      long lines = 0;
      while (before.size() + 40 + k.key_line.size() < cr_at) {
        before += "a line of sayings " + std::to_string(lines++) + "\r\n";
      }
      before += std::string(cr_at - k.key_line.size() - before.size() - 2, 'x') + "\r\n";
      ++lines;
      const std::string bytes = before + k.key_line + "\r\nthe quote\r\n" + lines_of(400);
      ASSERT_EQ(bytes[cr_at], '\r');
      for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable ? "portable" : "fastest");
        const LineScan result = scan(bytes, k.key, portable);
        EXPECT_EQ(result.stop, LineScanStop::found);
        EXPECT_EQ(result.next, cr_at + 2);
        EXPECT_EQ(result.lines, lines + 1);
      }
    }
  }
}

TEST(ScanForKeyLine, PortableScanGivesTheSameAnswers) {
  const std::string pieces[] = {"a", "saying words", " ", "7:", " 7:  ", "17:", "\t", "\r\n", "\r", "\n",
                                std::string("\0", 1), "\x1A"};
  std::mt19937 pick(437);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    for (std::size_t parts = pick() % 200; parts > 0; --parts) {
      const std::size_t which = pick() % 40;
      bytes += which < 12 ? pieces[which] : which < 30 ? pieces[1] : pieces[7];
    }
    const std::string padded = bytes + std::string(line_scan_overread, '\0');
    const auto* buffer = reinterpret_cast<const unsigned char*>(padded.data());
    const std::size_t from = bytes.empty() ? 0 : pick() % bytes.size();
    const LineScan fast = scan_for_key_line(buffer, from, bytes.size(), "7:");
    const LineScan portable = scan_for_key_line_portable(buffer, from, bytes.size(), "7:");
    ASSERT_EQ(fast.stop, portable.stop) << round;
    ASSERT_EQ(fast.next, portable.next) << round;
    ASSERT_EQ(fast.lines, portable.lines) << round;
    ASSERT_EQ(fast.lf_pending, portable.lf_pending) << round;
  }
}

}  // namespace
}  // namespace quoxel
