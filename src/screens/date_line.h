// SPDX-License-Identifier: MIT
// The date in words after the title of both screens: "March 05, 1995".
#pragma once

#include <string>

namespace quoxel {

struct CalendarDate {
  int year = 1980;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
};

// Month name, a space, the day in two digits, ", " and the four-digit year;
// 12 to 18 bytes. No locale is consulted. A month outside 1..12 shows its two
// digits in place of the name.
std::string make_date_line(const CalendarDate& date);

}  // namespace quoxel
