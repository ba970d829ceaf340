/*
 * Takes the real-time clock, breaks it into local time, and gives either the time of day to the
 * hundredth of a second or the calendar date. Each call takes a reading of its own.
 */
#include "run/clock.h"

#include <time.h>

namespace quoxel {
namespace {

struct LocalNow {
  struct tm fields;
  long nanoseconds;
};

LocalNow local_now() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalNow local{};
  localtime_r(&now.tv_sec, &local.fields);
  local.nanoseconds = now.tv_nsec;
  return local;
}

}  // namespace

double seconds_since_midnight() {
  const LocalNow now = local_now();
  // A tm_sec of 60 becomes 0, which keeps the result below 86400.
  const long whole = now.fields.tm_hour * 3600L + now.fields.tm_min * 60L + now.fields.tm_sec % 60;
  return static_cast<double>(whole) + static_cast<double>(now.nanoseconds / 10000000) / 100.0;
}

CalendarDate local_date_today() {
  const LocalNow now = local_now();
  return CalendarDate{now.fields.tm_year + 1900, now.fields.tm_mon + 1, now.fields.tm_mday};
}

}  // namespace quoxel
