// SPDX-License-Identifier: MIT
// The run's random generator: seeded once from the local date and the time
// of day, drawn from once. Same instant, same draw.
#pragma once

#include <cstdint>

#include "base/calendar_date.h"

namespace quoxel {

struct RandomGenerator {
  std::uint64_t state = 0;
};

// A generator seeded with the local date and the time of day in seconds
// since midnight, of which the hundredths of a second count. A scheduler
// starts the run at nearly the same moment every day, so the date has to
// take part: the same time on another day gives an unrelated draw. The
// state is the count of hundredths from 1970-01-01 00:00 to that instant in
// the Gregorian calendar (every day 8,640,000 of them), the seconds' own
// hundredths rounded to the nearest, halves up.
RandomGenerator seed_generator(const CalendarDate& date, double seconds_since_midnight);

// A value in [0, 1), never 1, with 24 significant bits so that it is exact
// in single precision.
float draw_unit(RandomGenerator& generator);

}  // namespace quoxel
