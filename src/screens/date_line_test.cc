// SPDX-License-Identifier: MIT
#include "screens/date_line.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

// Runs make_date_line over a table that holds every month from 1 to 12, with padded and two-digit
// days, plus month 13, which takes the path where no name matches.
TEST(MakeDateLine, MonthNameTwoDigitDayFourDigitYear) {
  struct Case {
    CalendarDate date;
    const char* line;
  } const cases[] = {
      {{1995, 2, 10}, "February 10, 1995"},
      {{1995, 3, 5}, "March 05, 1995"},
      {{1999, 12, 31}, "December 31, 1999"},
      {{2000, 1, 1}, "January 01, 2000"},
      {{1996, 5, 1}, "May 01, 1996"},
      {{1999, 9, 30}, "September 30, 1999"},
      {{2026, 4, 15}, "April 15, 2026"},
      {{2026, 6, 6}, "June 06, 2026"},
      {{2026, 7, 7}, "July 07, 2026"},
      {{2026, 8, 8}, "August 08, 2026"},
      {{2026, 10, 9}, "October 09, 2026"},
      {{2026, 11, 11}, "November 11, 2026"},
      {{2026, 13, 1}, "13 01, 2026"},  // no such month: its digits stand in
  };
  for (const auto& c : cases) {
    // All rows share one expectation, so the trace tells which row failed by its expected line.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(make_date_line(c.date), c.line);
  }
}

}  // namespace
}  // namespace quoxel
