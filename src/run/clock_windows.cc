// SPDX-License-Identifier: MIT
// GetLocalTime: the zone as Windows keeps it. msvcrt's localtime reads TZ in
// a syntax of its own and would tell another day than the system does.
#include "run/clock.h"

#include <windows.h>

namespace quoxel {

ClockReading read_clock() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  ClockReading reading;
  reading.date = CalendarDate{now.wYear, now.wMonth, now.wDay};
  const long whole = now.wHour * 3600L + now.wMinute * 60L + (now.wSecond > 59 ? 59 : now.wSecond);
  reading.seconds_since_midnight = static_cast<double>(whole) + static_cast<double>(now.wMilliseconds / 10) / 100.0;
  return reading;
}

}  // namespace quoxel
