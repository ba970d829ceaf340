// The system clock, read at the edge: the time of day seeds the draw, the
// local date goes on the screens.
#pragma once

#include "screens/date_line.h"

namespace quoxel {

// Local time of day in seconds since midnight, to the hundredth:
// 0 <= value < 86400.
double seconds_since_midnight();

// Today's local date.
CalendarDate local_date_today();

}  // namespace quoxel
