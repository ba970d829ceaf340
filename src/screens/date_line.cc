// SPDX-License-Identifier: MIT
#include "screens/date_line.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace quoxel {
namespace {

// Turns a calendar date into words by printing it as mm-dd-yyyy, cutting that text by position and
// looking the month code up in a fixed table.
struct MonthName {
  std::string_view code;  // as the date text mm-dd-yyyy has it
  std::string_view name;
};

constexpr std::array<MonthName, 12> month_names{{
    {"01", "January"},
    {"02", "February"},
    {"03", "March"},
    {"04", "April"},
    {"05", "May"},
    {"06", "June"},
    {"07", "July"},
    {"08", "August"},
    {"09", "September"},
    {"10", "October"},
    {"11", "November"},
    {"12", "December"},
}};

}  // namespace

std::string make_date_line(const CalendarDate& date) {
  // The clock's text form, mm-dd-yyyy, taken apart by position.
  char text[32];
  // For parts that are not negative the remainders hold each one to its printed width, so the cuts
  // at 0, 3 and 6 below stay right; 1995, 3, 5 gives "03-05-1995".
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month % 100, date.day % 100, date.year % 10000);
  const std::string_view mmddyyyy(text);
  const std::string_view code = mmddyyyy.substr(0, 2);
  const std::string_view day = mmddyyyy.substr(3, 2);
  const std::string_view year = mmddyyyy.substr(6, 4);

  // Starting from the code leaves its digits in place when no row matches.
  std::string_view month = code;
  for (const MonthName& row : month_names) {
    if (row.code == code) month = row.name;
  }
  std::string line(month);
  line += ' ';
  line += day;
  line += ", ";
  line += year;
  return line;
}

}  // namespace quoxel
