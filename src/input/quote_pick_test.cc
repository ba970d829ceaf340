// SPDX-License-Identifier: MIT
#include "input/quote_pick.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/failure.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::write_file;

// Checks the path from a random draw to a quote: a value in [0, 1) and a signed count give a
// number, the number gives a key such as "250:", and a scan for that key returns the two lines
// after its last match. The arithmetic tests sweep the whole 16-bit range of counts against the
// same formula worked out independently. The scan tests write small files into a scratch folder
// and read them back, covering matching, overriding and cut-off entries. The last test runs the
// whole chain from a seeded generator.
TEST(DrawQuoteNumber, FloorOfProductPlusOne) {
  // The highest value draw_unit can return, (2^24 - 1) / 2^24. Times 365 it stays below 365, so
  // the floor is 364 and the number 365, never 366.
  const float just_below_one = 1.0f - 0x1p-24f;
  struct Case {
    const char* name;
    float u;
    int count;
    int number;
  } const cases[] = {
      {"lowest", 0.0f, 365, 1},
      {"highest", just_below_one, 365, 365},
      {"middle", 0.5f, 10, 6},
      {"count one", just_below_one, 1, 1},
      {"count zero", 0.75f, 0, 1},
      {"negative count floors toward minus infinity", 0.1f, -3, 0},
      {"negative count, high u", just_below_one, -3, -2},
      {"negative count, u zero", 0.0f, -3, 1},
      {"largest count", just_below_one, 32767, 32767},
      {"smallest count", just_below_one, -32768, -32767},
      // 0.7f * 10 rounds to 7.0 in single precision; exactly it is below 7.
      {"product formed exactly", 0.7f, 10, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(draw_quote_number(c.u, static_cast<std::int16_t>(c.count)), static_cast<float>(c.number));
  }
}

// The floor of the product, for every count and draws at both ends, where
// products are whole numbers, and a unit in the last place below those.
TEST(DrawQuoteNumber, FloorsAsTheMathsLibraryDoes) {
  // 0x1p-24f is the smallest draw above 0. The neighbour of 0.5 catches rounding up: with a count
  // of 10, 0.5 gives 5 + 1 = 6, while the value just below gives 4 + 1 = 5.
  const float draws[] = {0.0f, 0x1p-24f, 0.25f, 0.5f, 0.7f, std::nextafter(0.5f, 0.0f), 1.0f - 0x1p-24f};
  // The counter is an int because an int16_t could never exceed 32767, so the loop would not end.
  for (int count = -32768; count <= 32767; ++count) {
    for (const float u : draws) {
      const double product = static_cast<double>(u) * count;
      ASSERT_EQ(draw_quote_number(u, static_cast<std::int16_t>(count)), static_cast<float>(std::floor(product) + 1.0))
          << u << " * " << count;
    }
  }
}

// What drawn_numbers says a count draws is what the draw gives at both
// ends of u, for every count: the highest u, the lowest above 0, and 0.
TEST(DrawnNumbers, AreTheDrawsEnds) {
  const float highest = 1.0f - 0x1p-24f;
  const float lowest = 0x1p-24f;
  for (int count = -32768; count <= 32767; ++count) {
    const auto c = static_cast<std::int16_t>(count);
    const DrawnNumbers drawn = drawn_numbers(c);
    // A negative count turns the order round: for -3 the highest u gives -2 and the lowest above 0
    // gives 0, so the ends swap places.
    const long low = static_cast<long>(draw_quote_number(count < 0 ? highest : lowest, c));
    const long high = static_cast<long>(draw_quote_number(count < 0 ? lowest : highest, c));
    ASSERT_EQ(drawn.first, low) << count;
    ASSERT_EQ(drawn.last, high) << count;
    ASSERT_TRUE(is_drawn(drawn, static_cast<long>(draw_quote_number(0.0f, c)))) << count;
    ASSERT_EQ(drawn.rare_one, count < 0) << count;
    // The number just past the top must be refused. For a negative count the top is 0 and the next
    // number, 1, is the rare draw that is_drawn accepts, so 2 is tried instead.
    ASSERT_FALSE(is_drawn(drawn, high + 1 == 1 ? 2 : high + 1)) << count;
  }
}

TEST(MakeQuoteKey, DecimalTextAndColon) {
  EXPECT_EQ(make_quote_key(1), "1:");
  EXPECT_EQ(make_quote_key(250), "250:");
  EXPECT_EQ(make_quote_key(32767), "32767:");
  EXPECT_EQ(make_quote_key(0), "0:");
  EXPECT_EQ(make_quote_key(-2), "-2:");
  EXPECT_EQ(make_quote_key(-32767), "-32767:");
}

// The eleven-line file of the worked example.
const char* const worked_example =
    "Sayings for the board\r\n"
    "1:\r\n"
    "Slow water\r\n"
    "still fills the well.\r\n"
    "  2:\r\n"
    "   Deep roots  \r\n"
    "outlast the storm.\r\n"
    "2:\r\n"
    "Second entry two,\r\n"
    "line two.\r\n"
    "3:\r\n";

TEST(ScanQuoteFile, WorkedExample) {
  ScratchDir dir;
  write_file(dir.file("quoxel.dat"), worked_example);
  struct Case {
    int number;
    std::string line1;
    std::string line2;
  } const cases[] = {
      {1, "Slow water", "still fills the well."},
      {2, "Second entry two,", "line two."},
      {4, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const float number = static_cast<float>(c.number);
    const QuotePick pick = scan_quote_file(dir.file("quoxel.dat"), number, make_quote_key(number));
    EXPECT_EQ(pick.number, number);
    EXPECT_EQ(pick.key, make_quote_key(number));
    EXPECT_EQ(pick.line1, c.line1);
    EXPECT_EQ(pick.line2, c.line2);
  }
  // "3:" is the last line of the example, so its key matches with no quote lines after it. That
  // throws, unlike key 4, which matches nothing and gives empty lines.
  EXPECT_THROW(scan_quote_file(dir.file("quoxel.dat"), 3, "3:"), Failure);
}

// A matching key line uses up the two lines after it as text, so a "7:" among them starts no new
// entry. Lines end at CR, which is why the LF-only file is one long line that equals no key.
TEST(ScanQuoteFile, KeyLineMatching) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string line1;  // for key 7:
    std::string line2;
  } const cases[] = {
      {"spaces around the key match", "   7:  \r\na\r\nb\r\n", "a", "b"},
      {"leading zero does not match", "07:\r\na\r\nb\r\n", "", ""},
      {"space before the colon does not match", "7 :\r\na\r\nb\r\n", "", ""},
      {"text after the colon does not match", "7: more\r\na\r\nb\r\n", "", ""},
      {"plus sign does not match", "+7:\r\na\r\nb\r\n", "", ""},
      {"tab before does not match", "\t7:\r\na\r\nb\r\n", "", ""},
      {"quote lines keep leading spaces", "7:\r\n  a  \r\n    \r\n", "  a", ""},
      {"quote line that reads like a key is text", "7:\r\n7:\r\nb\r\nc\r\n", "7:", "b"},
      {"key line as the line after a non-match", "x\r\n7:\r\n7:\r\nb\r\n", "7:", "b"},
      {"LF-only file is one line", "7:\na\nb\n", "", ""},
      {"empty file", "", "", ""},
      {"nothing after Ctrl-Z is read", "7:\r\na\r\nb\r\n\x1A" "7:\r\nc\r\nd\r\n", "a", "b"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file("quoxel.dat"), c.bytes);
    const QuotePick pick = scan_quote_file(dir.file("quoxel.dat"), 7, "7:");
    EXPECT_EQ(pick.line1, c.line1);
    EXPECT_EQ(pick.line2, c.line2);
  }
}

// A final "7:" without a line end still counts as a key line. In the Ctrl-Z case the data stops
// after "a", which is accepted as the first quote line, and the second is missing.
TEST(ScanQuoteFile, EntryCutShortByTheEndOfDataFails) {
  const char* const cases[] = {
      "x\r\n7:\r\n",
      "x\r\n7:\r\nonly one\r\n",
      "7:\r\na\x1A\r\nb\r\n",
      "7:",
  };
  ScratchDir dir;
  for (const char* bytes : cases) {
    SCOPED_TRACE(testing::visible(bytes));
    write_file(dir.file("quoxel.dat"), bytes);
    EXPECT_THROW(scan_quote_file(dir.file("quoxel.dat"), 7, "7:"), Failure);
  }
  // A missing file throws too, rather than giving an empty pick.
  EXPECT_THROW(scan_quote_file(dir.file("absent.dat"), 7, "7:"), Failure);
}

TEST(PickQuote, SameSeedSamePick) {
  ScratchDir dir;
  std::string quotes;
  // One entry for each number a count of 50 can draw, with the number in its first line, so the
  // text found can be checked against the number drawn.
  for (int n = 1; n <= 50; ++n) quotes += std::to_string(n) + ":\r\nquote " + std::to_string(n) + "\r\nend\r\n";
  write_file(dir.file("quoxel.dat"), quotes);
  RandomGenerator a = seed_generator({1995, 3, 5}, 1234.56);
  // A second generator with an equal seed is needed because a draw advances the state, so reusing
  // the first would give its next value.
  RandomGenerator b = seed_generator({1995, 3, 5}, 1234.56);
  const QuotePick first = pick_quote(50, a, dir.file("quoxel.dat"));
  const QuotePick second = pick_quote(50, b, dir.file("quoxel.dat"));
  EXPECT_EQ(first.key, second.key);
  EXPECT_EQ(first.line1, "quote " + std::to_string(static_cast<int>(first.number)));
  EXPECT_GE(first.number, 1);
  EXPECT_LE(first.number, 50);
}

}  // namespace
}  // namespace quoxel
