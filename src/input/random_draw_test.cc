// SPDX-License-Identifier: MIT
#include "input/random_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace quoxel {
namespace {

float first_draw(const CalendarDate& date, double seconds) {
  RandomGenerator generator = seed_generator(date, seconds);
  return draw_unit(generator);
}

TEST(RandomDraw, SameInstantSameValue) {
  for (double seconds : {0.0, 0.01, 45296.78, 86399.99}) {
    EXPECT_EQ(first_draw({1995, 3, 5}, seconds), first_draw({1995, 3, 5}, seconds)) << seconds;
  }
}

// Every part of the instant moves the draw: the hundredths, the seconds, the
// day, the month and the year.
TEST(RandomDraw, EveryPartOfTheInstantCounts) {
  const CalendarDate day{1995, 3, 5};
  const float base = first_draw(day, 60.0);
  const struct {
    const char* name;
    CalendarDate date;
    double seconds;
  } cases[] = {
      {"a hundredth later", day, 60.01},
      {"a tenth later", day, 60.1},
      {"a second later", day, 61.0},
      {"the next day", {1995, 3, 6}, 60.0},
      {"the next month", {1995, 4, 5}, 60.0},
      {"the next year", {1996, 3, 5}, 60.0},
      {"a century later", {2095, 3, 5}, 60.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(first_draw(c.date, c.seconds), base);
  }
}

// The seed counted by hand: whole days since 1970-01-01 as 365 a year and
// one for each leap day between (every fourth year, but not 2100), then the
// months of the year before the date, then its day, all in hundredths, and
// the hundredths of the day. January and February count the same way as
// every other month: their year is the one they are in.
TEST(RandomDraw, TheSeedCountsHundredthsSince1970) {
  constexpr std::uint64_t day = 86400 * 100;
  const std::uint64_t at_noon_and_a_bit = (12 * 3600 + 34 * 60 + 56) * 100 + 78;  // 12:34:56.78
  const struct {
    const char* name;
    CalendarDate date;
    std::uint64_t days;
  } cases[] = {
      {"the first day", {1970, 1, 1}, 0},
      {"January", {1995, 1, 31}, 25 * 365 + 6 + 30},  // leap days 1972 to 1992
      {"February", {1995, 2, 10}, 25 * 365 + 6 + 31 + 9},
      {"a leap day", {2000, 2, 29}, 30 * 365 + 7 + 31 + 28},  // leap days 1972 to 1996
      {"the day after it", {2000, 3, 1}, 30 * 365 + 7 + 31 + 29},
      {"February of a century that has no leap day", {2100, 2, 28}, 130 * 365 + 32 + 31 + 27},  // 1972 to 2096
      {"March of it", {2100, 3, 1}, 130 * 365 + 32 + 31 + 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(seed_generator(c.date, 45296.78).state, c.days * day + at_noon_and_a_bit);
  }
}

// A seed stands for one instant, so the days must lie apart by a whole
// day of hundredths: any smaller step makes tomorrow at some moment draw
// exactly what a later moment of today drew. Every hundredth of the day
// before is compared with the next day's seeds, and each hundredth of it
// with the one before, whose seed it must not repeat.
TEST(RandomDraw, NoTwoHundredthsOfTwoDaysShareASeed) {
  const CalendarDate day{1995, 3, 5};
  const CalendarDate next{1995, 3, 6};
  const double next_day_moments[] = {0.0, 0.01, 0.99, 3600.0, 43200.0, 86399.99};
  std::vector<std::uint64_t> next_seeds;
  for (double seconds : next_day_moments) next_seeds.push_back(seed_generator(next, seconds).state);
  std::uint64_t previous = 0;
  for (int hundredths = 0; hundredths < 86400 * 100; ++hundredths) {
    const double seconds = hundredths / 100.0;
    const std::uint64_t seed = seed_generator(day, seconds).state;
    for (std::size_t i = 0; i < next_seeds.size(); ++i) {
      if (seed == next_seeds[i]) {
        FAIL() << "the next day at " << next_day_moments[i] << " s draws as this day at " << seconds << " s";
      }
    }
    if (hundredths > 0 && seed == previous) FAIL() << seconds << " s draws as the hundredth before";
    previous = seed;
  }
}

// The hundredths are rounded to the nearest, halves away from zero, as
// llround rounds them: at eighths of a second, where a hundred times the
// seconds is exactly a half or a whole, and a unit in the last place either
// side of them, over the whole day.
TEST(RandomDraw, HundredthsRoundAsLlroundRoundsThem) {
  const CalendarDate day{1995, 3, 5};
  const std::uint64_t midnight = seed_generator(day, 0.0).state;
  for (int eighths = 0; eighths < 86400 * 8; ++eighths) {
    const double at = eighths / 8.0;
    for (const double seconds : {at, std::nextafter(at, 0.0), std::nextafter(at, 86400.0)}) {
      ASSERT_EQ(seed_generator(day, seconds).state - midnight,
                static_cast<std::uint64_t>(std::llround(seconds * 100.0)))
          << seconds;
    }
  }
}

// A scheduler starts the run at the same minute every day: the days must
// still spread over the whole range.
TEST(RandomDraw, TheSameTimeOnConsecutiveDaysSpreads) {
  std::set<long> numbers;
  for (int day = 1; day <= 60; ++day) {
    const CalendarDate date{2026, day <= 31 ? 1 : 2, day <= 31 ? day : day - 31};
    numbers.insert(static_cast<long>(std::floor(first_draw(date, 60.0) * 365.0)));
  }
  EXPECT_GE(numbers.size(), 50u);
}

TEST(RandomDraw, ValuesAreExactSinglePrecisionBelowOne) {
  double sum = 0;
  const int draws = 100000;
  for (int hundredths = 0; hundredths < draws; ++hundredths) {
    const float u = first_draw({1995, 3, 5}, hundredths / 100.0);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    const float scaled = u * 0x1p24f;
    ASSERT_EQ(scaled, std::floor(scaled)) << "more than 24 bits";
    sum += u;
  }
  // Seeds a hundredth apart must not give clustered first draws.
  EXPECT_NEAR(sum / draws, 0.5, 0.01);
}

}  // namespace
}  // namespace quoxel
