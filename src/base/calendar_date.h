// SPDX-License-Identifier: MIT
// A day of the calendar, as the clock gives it: the draw is seeded from it
// and the screens show it in words.
#pragma once

namespace quoxel {

struct CalendarDate {
  int year = 1980;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
};

}  // namespace quoxel
