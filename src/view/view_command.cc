// SPDX-License-Identifier: MIT
#include "view/view_command.h"

#include <array>
#include <cstdint>
#include <optional>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/calendar_date.h"
#include "base/code_page.h"
#include "base/command_options.h"
#include "base/failure.h"
#include "base/file_replacement.h"
#include "check/board_access.h"
#include "input/config.h"
#include "input/quote_pick.h"
#include "input/random_draw.h"
#include "input/text_file.h"
#include "run/clock.h"
#include "run/terminal.h"
#include "screens/ansi_screen.h"
#include "screens/mono_screen.h"
#include "screens/screen_content.h"
#include "view/ansi_view.h"
#include "view/view_output.h"
#include "version.h"

namespace quoxel {
namespace {

// Turns the command line into an exit status: parse fills an Arguments, and run_view_command
// answers help and version, resolves the code page, then shows either one file or, through
// show_board, the two screens of a board. In both modes the bytes are interpreted into a
// ViewScreen, which show_view draws with the chosen glyphs. Wrong arguments come back as status 2
// through usage_error, while a Failure thrown further down is caught in run_view_command and also
// ends in 2. Pictures go to standard output; say puts messages on standard error.
constexpr const char* usage =
    "Usage: quoxel-view [--codepage N] FILE\n"
    "       quoxel-view --board [-C DIR] [--quote N] [--date YYYY-MM-DD]\n"
    "Shows a MONO or ANSI screen file as a caller's DOS ANSI driver shows it:\n"
    "code page 437 glyphs, 80 columns, colours and cursor sequences. On a\n"
    "terminal in colour; otherwise as plain UTF-8 text. FILE - is standard input.\n"
    "\n"
    "With --board, shows the two screens that quoxel would write for the board\n"
    "in the current directory (or DIR), the MONO screen and then the ANSI one,\n"
    "each as it shows a screen file, and writes nothing. quoxel.cfg and\n"
    "quoxel.dat must be regular files (not a FIFO or a device). The quote is the\n"
    "one a run started now would draw, unless --quote names its entry; the date\n"
    "is today's, unless --date gives another. With --date the draw takes that day\n"
    "and the time of day of now, so it draws afresh each time and cannot show the\n"
    "quote of a given night: --quote N shows one entry. A notice says when no run\n"
    "on the board draws the entry named. Where a run would end in the error trap\n"
    "writing a screen (a missing folder, an empty path, a folder of its name, no\n"
    "right to write), its reason follows the screens and the exit status is 1.\n"
    "\n"
    "  --board         show a board's screens as a run would write them\n"
    "  -C DIR          with --board: the board's folder\n"
    "  --quote N       with --board: the entry N of quoxel.dat (-32767 to 32767)\n"
    "  --date DATE     with --board: the day shown, as YYYY-MM-DD, from 1000-01-01\n"
    "  --codepage N    the board's DOS code page, for its glyphs (default 437)\n"
    "  -h, --help      show this and exit\n"
    "  -V, --version   show the release and exit\n"
    "\n"
    "Exit status: 0 when shown, 1 shown but a run would fail writing a screen,\n"
    "2 on a usage error, a file that could not be read or output that could\n"
    "not be written.\n";

namespace option {
// Each id ties a row of known_options to its case in parse, so a new option needs all three.
enum : int { board, folder, quote, date, code_page, help, version };
}

constexpr KnownOption known_options[] = {
    {option::board, 0, "board"},
    {option::folder, 'C', nullptr, true, true},
    {option::quote, 0, "quote", true},
    {option::date, 0, "date", true},
    {option::code_page, 0, "codepage", true},
    {option::help, 'h', "help"},
    {option::version, 'V', "version"},
};

struct Arguments {
  std::string code_page = "437";
  bool help = false;
  bool version = false;
  bool board = false;
  // Empty unless the option was given, which lets run_view_command refuse these three without
  // --board.
  std::optional<std::string> folder;
  std::optional<std::string> quote;
  std::optional<std::string> date;
  std::vector<std::string> files;
};

void say(const std::string& line) { write_view_error("quoxel-view: " + line); }

// The status 2 is returned so that a caller can report and leave in one statement.
int usage_error(const std::string& why) {
  say(why);
  write_view_error(help_hint("quoxel-view"));
  return 2;
}

// Parses argv into arguments; gives 0, or 2 after saying what is wrong.
int parse(int argc, char** argv, Arguments& arguments) {
  // An error from the parser leaves arguments at their defaults, since it is checked before the
  // options are applied.
  CommandLine line = parse_command_line(argc, argv, known_options);
  if (!line.error.empty()) return usage_error(line.error);
  for (const TakenOption& taken : line.options) {
    switch (taken.id) {
      case option::board: arguments.board = true; break;
      case option::folder: arguments.folder = taken.value; break;
      case option::quote: arguments.quote = taken.value; break;
      case option::date: arguments.date = taken.value; break;
      case option::code_page: arguments.code_page = taken.value; break;
      case option::help: arguments.help = true; break;
      case option::version: arguments.version = true; break;
    }
  }
  arguments.files = std::move(line.operands);
  return 0;
}

struct MonthDays {
  const char* name;
  int days;  // February: in a leap year
};

constexpr MonthDays months[] = {
    {"January", 31}, {"February", 29}, {"March", 31},     {"April", 30},   {"May", 31},      {"June", 30},
    {"July", 31},    {"August", 31},   {"September", 30}, {"October", 31}, {"November", 30}, {"December", 31},
};

// 2024 is a leap year by the rule of 4, 1900 is none by the rule of 100, and 2000 is one by the
// rule of 400.
bool is_leap_year(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// A day of the calendar from "YYYY-MM-DD" into date, or why the text names
// none, as a usage error's words.
std::string parse_date(std::string_view text, CalendarDate& date) {
  // Gives -1 when a character is not a digit, a value no digits can yield. It reads count
  // characters without a bound check, so the length must be checked before it is called.
  const auto digits = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const std::string quoted = message_quote(text);
  // The length comes first, so that text[4] and text[7] exist when they are read.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return "--date takes a day as YYYY-MM-DD, not " + quoted;
  // date is overwritten before the checks that follow, so a caller may use it only when the
  // returned string is empty.
  date = CalendarDate{digits(0, 4), digits(5, 2), digits(8, 2)};
  if (date.year < 0 || date.month < 0 || date.day < 0) return "--date takes a day as YYYY-MM-DD, not " + quoted;
  // The date line shows the year in four digits, as the clock of a run gives it.
  if (date.year < 1000) return "--date takes a year from 1000 on, not " + quoted;
  if (date.month < 1 || date.month > 12) return "--date: " + quoted + " has no month " + std::string(text.substr(5, 2));
  // The range check on the month above keeps this index within the table.
  const MonthDays& month = months[date.month - 1];
  // For 2023-02-29 this gives 28, and the message ends with "February 2023 has 28 days (2023 is no
  // leap year)".
  const int days = date.month == 2 && !is_leap_year(date.year) ? 28 : month.days;
  if (date.day < 1) return "--date: " + quoted + " has day 00, and days count from 01";
  if (date.day > days) {
    std::string why = "--date: " + quoted + " is no day: " + month.name;
    if (date.month == 2) why += " " + std::to_string(date.year);
    why += " has " + std::to_string(days) + " days";
    if (date.month == 2 && days == 28) why += " (" + std::to_string(date.year) + " is no leap year)";
    return why;
  }
  return {};
}

// An entry's number from --quote: the whole numbers a key can have,
// -32767 to 32767, in decimal digits with a "-" before a negative one.
std::optional<long> parse_entry(std::string_view text) {
  const bool negative = text.starts_with('-');
  const std::string_view digits = text.substr(negative ? 1 : 0);
  // An empty text, a lone "-", a leading "+" and blanks are refused; leading zeros pass, so -007
  // gives -7.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  long value = 0;
  for (const char digit : digits) {
    value = value * 10 + (digit - '0');
    // Checked after each digit, so value is at most 327679 before the return and cannot overflow,
    // however many digits are given.
    if (value > 32767) return std::nullopt;
  }
  return negative ? -value : value;
}

// What a notice says of an entry named with --quote that runs on this
// board draw rarely or never; empty when they draw it.
std::string entry_notice(long entry, std::int16_t count) {
  const DrawnNumbers drawn = drawn_numbers(count);
  const std::string first = std::to_string(drawn.first);
  const std::string runs_draw =
      "the count in " + std::string(config_file_name) + " is " + std::to_string(count) +
      (drawn.first != drawn.last ? ", so runs draw " + first + " to " + std::to_string(drawn.last)
       : drawn.rare_one          ? ", so runs draw entry " + first
                                 : ", so every run draws entry " + first);
  // Tested before is_drawn, so that entry 1 gets the notice about a rare draw whatever is_drawn
  // says of it.
  if (drawn.rare_one && entry == 1) {
    return "a run draws entry 1 only when its draw gives exactly 0, once in 16777216 runs: " + runs_draw;
  }
  if (!is_drawn(drawn, entry)) return "no run draws entry " + std::to_string(entry) + ": " + runs_draw;
  return {};
}

// Shows one screen's bytes as a file of them would be shown.
void show_bytes(std::string_view bytes, const std::array<char32_t, 256>& glyphs) {
  // A new screen for each call, so that the colours and cursor the MONO bytes leave behind do not
  // reach the ANSI screen.
  ViewScreen screen;
  view_feed(screen, bytes);
  show_view(screen, glyphs);
}

// The board mode: the screens a run would write, built by the run's own
// pieces (the configuration, the draw or the named entry, the date line,
// the screens' bytes), shown and never written. Gives the exit status.
int show_board(const Arguments& arguments, const std::array<char32_t, 256>& glyphs) {
  // The arguments are checked in full before the folder is entered or a file opened, so a usage
  // error does not depend on the board.
  std::optional<CalendarDate> date;
  if (arguments.date) {
    CalendarDate named;
    const std::string why = parse_date(*arguments.date, named);
    if (!why.empty()) return usage_error(why);
    date = named;
  }
  std::optional<long> entry;
  if (arguments.quote) {
    entry = parse_entry(*arguments.quote);
    if (!entry) {
      return usage_error("--quote takes an entry's number from -32767 to 32767, not " + message_quote(*arguments.quote));
    }
  }
  if (!arguments.files.empty()) return usage_error("--board shows a board, not the file " + message_quote(arguments.files.front()));
  // Done before the configuration and the quotes are opened by their names, which are looked up in
  // this folder.
  if (arguments.folder) enter_folder(*arguments.folder);

  // Read once, so that the date and the seconds that seed the draw come from the same reading.
  const ClockReading now = read_clock();
  const CalendarDate day = date.value_or(now.date);
  // A FIFO or a device is refused, where a run would read it: the preview
  // must end whatever the board's files are.
  const Config config = read_config(open_regular_for_reading(config_file_name));
  QuotePick pick;
  if (entry) {
    // A float holds each whole number from -32767 to 32767 exactly, so the conversion loses
    // nothing.
    const auto number = static_cast<float>(*entry);
    pick = scan_quote_file(open_regular_for_reading(quote_file_name), number, make_quote_key(number));
    // The entry is shown even when no run draws it; the notice is queued and said once both
    // screens are out.
    const std::string notice = entry_notice(*entry, config.quote_count);
    if (!notice.empty()) add_notice(notice);
  } else {
    RandomGenerator generator = seed_generator(day, now.seconds_since_midnight);
    pick = pick_quote(config.quote_count, generator, open_regular_for_reading(quote_file_name));
  }
  ScreenContent content = make_screen_content(config.board_name, pick, day);
  // Both byte strings are made before either is shown, so a Failure in making them leaves no half
  // preview.
  const std::string mono = mono_screen_bytes(content);
  const std::string ansi = ansi_screen_bytes(content);
  // The last character of the key is cut off, so the message shows the entry's number without it.
  say("entry " + pick.key.substr(0, pick.key.size() - 1) + ", " + content.date_line + ": the MONO screen " +
      message_quote(config.mono_path) + ", then the ANSI screen " + message_quote(config.ansi_path));
  show_bytes(mono, glyphs);
  show_bytes(ansi, glyphs);
  for (const std::string& notice : take_notices()) say(notice);
  // A run writes the MONO screen first and stops at the first that fails.
  std::optional<Failure> refusal = replacement_refusal(config.mono_path);
  // Asked only when the MONO path gives no refusal, so the reason reported is the first one a run
  // would meet.
  if (!refusal) refusal = replacement_refusal(config.ansi_path);
  if (refusal) {
    say("a run ends in the error trap here: " + describe(*refusal));
    return 1;
  }
  return 0;
}

}  // namespace

int run_view_command(int argc, char** argv) {
  Arguments arguments;
  // Any nonzero status ends the command here, with its message already written by usage_error.
  if (const int status = parse(argc, argv, arguments)) return status;
  try {
    // Help and version are answered before the other values are checked, so --help works beside a
    // bad --codepage; with both, help wins.
    if (arguments.help) {
      write_output(usage);
      return 0;
    }
    if (arguments.version) {
      write_output("quoxel-view " QUOXEL_VERSION "\n");
      return 0;
    }
    const std::optional<int> number = code_page_number(arguments.code_page);
    if (!number) return usage_error("--codepage takes a code page's number, not " + message_quote(arguments.code_page));
    const std::array<char32_t, 256> glyphs = code_page_glyphs(board_code_page(*number));
    if (arguments.board) return show_board(arguments, glyphs);
    // Only one option is named when several are given, in the order -C, --quote, --date.
    if (arguments.folder || arguments.quote || arguments.date) {
      return usage_error(std::string(arguments.folder ? "-C" : arguments.quote ? "--quote" : "--date") +
                         " goes with --board");
    }
    if (arguments.files.size() != 1) {
      return usage_error(arguments.files.empty() ? "no file to show" : "one file at a time");
    }
    const std::string& path = arguments.files.front();
    ViewScreen screen;
    const bool cut = feed_file(path, screen);
    show_view(screen, glyphs);
    // Rows beyond the history are only counted, so this notice is what tells the user that the
    // picture starts late.
    if (screen.rows_dropped > 0) {
      say(message_quote(path) + ": its first " + std::to_string(screen.rows_dropped) + " rows scrolled beyond the " +
          std::to_string(view_history_rows) + " kept and are not shown");
    }
    // Shifting by 20 turns bytes into MiB: 4194304 >> 20 is 4.
    if (cut) say(message_quote(path) + ": only its first " + std::to_string(view_input_limit >> 20) + " MiB are shown");
  } catch (const Failure& failure) {
    say(describe(failure));
    return 2;
  }
  return 0;
}

}  // namespace quoxel
