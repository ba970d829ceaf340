// SPDX-License-Identifier: MIT
#include "input/random_draw.h"

namespace quoxel {
namespace {

constexpr std::int64_t hundredths_per_day = 86400 * 100;

// Days from 1970-01-01 to date in the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil).
std::int64_t day_number(const CalendarDate& date) {
  const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t month = date.month;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// x rounded to the nearest whole number, halves away from zero, as
// llround does. Worked out here so that quoxel needs no maths library, one
// less to load on every run: x less its whole part is exact, so the
// comparison with one half is too.
std::int64_t nearest_whole(double x) {
  const auto whole = static_cast<std::int64_t>(x);  // toward zero
  const double rest = x - static_cast<double>(whole);
  if (rest >= 0.5) return whole + 1;
  if (rest <= -0.5) return whole - 1;
  return whole;
}

}  // namespace

RandomGenerator seed_generator(const CalendarDate& date, double seconds_since_midnight) {
  const std::int64_t hundredths = nearest_whole(seconds_since_midnight * 100.0);
  // One count of hundredths since 1970: distinct for every instant, and
  // splitmix64 makes neighbouring counts draw unrelated values.
  const std::int64_t instant = day_number(date) * hundredths_per_day + hundredths;
  return RandomGenerator{static_cast<std::uint64_t>(instant)};
}

float draw_unit(RandomGenerator& generator) {
  // splitmix64: every seed, even 0, gives a well-mixed output at once.
  std::uint64_t z = (generator.state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<float>(z >> 40) * 0x1p-24f;  // top 24 bits
}

}  // namespace quoxel
