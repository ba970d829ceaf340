// SPDX-License-Identifier: MIT
// The date in words after the title of both screens: "March 05, 1995".
#pragma once

#include <string>

#include "base/calendar_date.h"

namespace quoxel {

// Month name, a space, the day in two digits, ", " and the four-digit year;
// 12 to 18 bytes. No locale is consulted. A month outside 1..12 shows its two
// digits in place of the name.
std::string make_date_line(const CalendarDate& date);

}  // namespace quoxel
