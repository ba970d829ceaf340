// SPDX-License-Identifier: MIT
// The system clock, read at the edge: the date and the time of day seed the
// draw, the date goes on the screens.
#pragma once

#include "base/calendar_date.h"

namespace quoxel {

struct ClockReading {
  CalendarDate date;                  // today's local date
  double seconds_since_midnight = 0;  // local time of day to the hundredth: 0 <= value < 86400
};

// The local date and time of day, read once so that both tell the same
// instant.
ClockReading read_clock();

}  // namespace quoxel
