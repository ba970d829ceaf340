// SPDX-License-Identifier: MIT
#include "run/clock.h"

#include <time.h>

namespace quoxel {

ClockReading read_clock() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm fields {};
  localtime_r(&now.tv_sec, &fields);
  // A leap second (tm_sec 60) counts as the last second of its minute.
  const long whole = fields.tm_hour * 3600L + fields.tm_min * 60L + (fields.tm_sec > 59 ? 59 : fields.tm_sec);
  ClockReading reading;
  reading.date = CalendarDate{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
  reading.seconds_since_midnight = static_cast<double>(whole) + static_cast<double>(now.tv_nsec / 10000000) / 100.0;
  return reading;
}

}  // namespace quoxel
