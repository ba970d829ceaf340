// SPDX-License-Identifier: MIT
#include "check/board_check.h"

#include <cctype>
#include <cstdio>

#include "base/code_page.h"
#include "input/quote_pick.h"
#include "input/text.h"
#include "screens/screen_content.h"

namespace quoxel {
namespace {

// Turns faults in a board's configuration and quote file into Finding records; it opens no file
// itself. A pass over the quote file goes through start_quote_check, then check_quote_line once
// for each line in file order, then finish_quote_check. The three share one QuoteFileCheck, which
// remembers the entry being read, the entries met so far and how many lines had each kind of
// fault. Line order matters, because a key line decides how the two lines after it are read.
// check_config_values stands apart and needs no pass.
constexpr const char* quote_file = "quoxel.dat";
constexpr int shown_ranges = 12;  // ranges of missing numbers listed before the count of the rest

// What the last line of each kind says of the lines past the first few,
// after their count: "12 more lines hold an LF without a CR".
constexpr const char* more_of_kind[line_finding_kinds] = {
    "more lines hold an LF without a CR",                     // bare_lf
    "more lines look like UTF-8",                             // utf8
    "more lines look like key lines but are not",             // near_miss_key
    "more quote lines are longer than the screens show",      // long_quote_line
    "more key lines repeat an earlier entry's number",        // repeated_entry
    "more entries are never drawn, being beyond the count",   // never_drawn
};

void add(QuoteFileCheck& check, long line, std::string message) {
  check.findings.push_back({quote_file, line, std::move(message)});
}

// Whether a finding of kind on this line is one of the first few shown;
// counts it either way.
bool shown(QuoteFileCheck& check, LineFinding kind) {
  // The count goes up before the test, so a sixth line of a kind gives false and still counts
  // towards the total in finish_quote_check. Callers put this call last in their condition:
  // earlier, it would count lines without the fault.
  return ++check.lines_of_kind[static_cast<std::size_t>(kind)] <= shown_per_kind;
}

// Takes off tabs as well as spaces. Text of nothing but blanks gives an empty string, so past that
// test the last non-blank is sure to exist.
std::string trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// What makes a line that starts like a key line not one, or nothing.
std::string near_miss(std::string_view text) {
  // Two trimmings of one line: the first is the text check_quote_line hands to parse_key_line,
  // searched below for a tab; the second has no blank at either end, so the scan can start at the
  // sign or digit.
  const std::string spaces_trimmed = left_trim(right_trim(text));
  const std::string blanks_trimmed = trim_blanks(text);
  std::size_t i = 0;
  const bool plus = i < blanks_trimmed.size() && blanks_trimmed[i] == '+';
  if (i < blanks_trimmed.size() && (blanks_trimmed[i] == '+' || blanks_trimmed[i] == '-')) ++i;
  const std::size_t digits_from = i;
  while (i < blanks_trimmed.size() && std::isdigit(static_cast<unsigned char>(blanks_trimmed[i]))) ++i;
  // Ordinary text ends here or at the colon test: "Hello" has no digit, and "12 apples" has no
  // colon after its digits and blanks. Both give nothing, so they are not reported.
  if (i == digits_from) return {};
  const std::size_t digits_to = i;
  while (i < blanks_trimmed.size() && (blanks_trimmed[i] == ' ' || blanks_trimmed[i] == '\t')) ++i;
  if (i >= blanks_trimmed.size() || blanks_trimmed[i] != ':') return {};
  // Several reasons may fit one line, and the first in this order is the one named: "+07 :" is
  // reported for its plus sign alone.
  if (spaces_trimmed.find('\t') != std::string::npos) return "a tab stands in it";
  if (plus) return "a plus sign stands before the number";
  // A lone zero is no leading zero: "0:" has one digit and passes, "007:" has three and is named
  // here.
  if (digits_to > digits_from + 1 && blanks_trimmed[digits_from] == '0') return "the number has a leading zero";
  if (i > digits_to) return "a space stands before the colon";
  if (i + 1 < blanks_trimmed.size()) return "text follows the colon";
  // What is left has the form of a key line, such as "40000:", which parse_key_line refuses for
  // being above 32767.
  return "its number is out of range";
}

// Two or more bytes of a valid UTF-8 sequence, as a hint that the file was
// saved as UTF-8 rather than in the board's code page. Gives the bytes, or
// nothing. In a code page other than 437 its own letters often pair the way
// UTF-8 does (Cyrillic "ро" in 866 is E0 AE), so there only a sequence that
// gives a character of that code page counts: what a file of the board's
// language saved as UTF-8 holds.
std::string utf8_sequence(std::string_view text, int code_page) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence, 0 meaning that it starts none. C0 and C1 are
    // left out because they could only begin overlong forms, which UTF-8 forbids.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                              : 0;
    // A sequence cut off by the end of the text does not count, and this test also keeps text[i +
    // k] below within bounds.
    if (length == 0 || i + length > text.size()) continue;
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) valid = valid && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!valid) continue;
    if (code_page != 437) {
      // The shift leaves the lead byte's payload bits: a mask of 1F for two bytes, 0F for three,
      // 07 for four. Each further byte adds six bits, so D1 80 gives 11 hex shifted by six, plus
      // 0, which is U+0440.
      char32_t character = lead & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        character = character << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
      // A character without a byte in the board's code page is taken for chance, and the search
      // goes on at the very next byte, not after the sequence.
      if (code_page_byte(board_code_page(code_page), character) < 0) continue;
    }
    std::string bytes;
    for (std::size_t k = 0; k < length; ++k) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(text[i + k]));
      bytes += (k ? " " : "") + std::string(hex);
    }
    return bytes;
  }
  return {};
}

// "3, 5-9, 12" for the numbers in [1, count] that have no entry.
std::string missing_ranges(const std::map<long, long>& entries, long count, long& missing) {
  // With entries 1, 2 and 4 and a count of 7 the result is "3, 5-7", and missing is 4.
  std::string ranges;
  int shown = 0;
  missing = 0;
  for (long n = 1; n <= count; ++n) {
    if (entries.count(n)) continue;
    long last = n;
    while (last + 1 <= count && !entries.count(last + 1)) ++last;
    missing += last - n + 1;
    // The counter rises for ranges past the limit too, since the closing "and N more" is worked
    // out from it. That N counts ranges, while missing counts numbers.
    if (shown++ < shown_ranges) {
      ranges += (ranges.empty() ? "" : ", ") + std::to_string(n) + (last > n ? "-" + std::to_string(last) : "");
    }
    // The loop's own increment then moves to last + 1, which either has an entry or lies beyond
    // count.
    n = last;
  }
  // A cut list says so, and how much it left out.
  if (shown > shown_ranges) ranges += ", \u2026 and " + std::to_string(shown - shown_ranges) + " more";
  return ranges;
}

}  // namespace

std::string format_finding(const Finding& finding) {
  return finding.file + (finding.line > 0 ? ":" + std::to_string(finding.line) : "") + ": " +
         (finding.note ? "note: " : "") + finding.message;
}

std::vector<Finding> check_config_values(const Config& config) {
  std::vector<Finding> findings;
  // The line numbers given here, 1 for the name and 5 for the count, are fixed places in the
  // configuration file. At most one finding comes from each value.
  if (config.board_name.size() > name_field_width) {
    findings.push_back({config_file_name, 1,
                        "board name is " + std::to_string(config.board_name.size()) +
                            " bytes; the MONO screen shows only its first " + std::to_string(name_field_width)});
  }
  if (config.quote_count == 0) {
    findings.push_back({config_file_name, 5, "quote count is 0: every run draws quote 1"});
  } else if (config.quote_count < 0) {
    // A count of -3 is reported as drawing quotes -2 to 0.
    findings.push_back({config_file_name, 5,
                        "quote count is " + std::to_string(config.quote_count) + ": runs draw quotes " +
                            std::to_string(config.quote_count + 1) + " to 0, not 1 to a count"});
  }
  return findings;
}

bool parse_key_line(std::string_view key_text, long& number) {
  // The shortest key is a digit and a colon. The upper limit leaves at most seven digits, so value
  // cannot overflow a long while it is built up.
  if (key_text.size() < 2 || key_text.size() > 8 || key_text.back() != ':') return false;
  long value = 0;
  // Drops the minus sign, if there is one, and the colon: "-12:" has four characters, and the two
  // from index 1 are "12". A bare "-:" leaves nothing and is refused.
  const std::string_view digits = key_text.substr(key_text[0] == '-' ? 1 : 0, key_text.size() - 1 - (key_text[0] == '-'));
  if (digits.empty()) return false;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  value = key_text[0] == '-' ? -value : value;
  // Building the key text again and comparing refuses any other spelling of the same number. The
  // range test comes first, and within it a float holds every integer exactly. number is set only
  // on success.
  if (value < -32767 || value > 32767 || make_quote_key(static_cast<float>(value)) != key_text) return false;
  number = value;
  return true;
}

// code_page stays at its default of 437; a caller with another page must set it before the first
// line is checked.
QuoteFileCheck start_quote_check(std::int16_t quote_count) {
  QuoteFileCheck check;
  check.quote_count = quote_count;
  return check;
}

void check_quote_line(QuoteFileCheck& check, long line_number, std::string_view text) {
  if (text.find('\n') != std::string_view::npos && shown(check, LineFinding::bare_lf)) {
    add(check, line_number,
        "holds an LF without a CR: lines must end in CR LF, and an LF alone is read as part of the line");
  }
  // This and the LF test come before the line's role is known, so they cover key lines, quote
  // lines and stray text alike.
  const std::string utf8 = utf8_sequence(text, check.code_page);
  if (!utf8.empty() && shown(check, LineFinding::utf8)) {
    add(check, line_number,
        "bytes " + utf8 + " look like UTF-8; the file should be code page " + std::to_string(check.code_page));
  }

  // The two lines after a key line are quote text whatever they hold: a "12:" among them starts no
  // entry and is not looked at as a near miss.
  if (check.quote_lines_left > 0) {
    --check.quote_lines_left;
    // Trailing blanks that right_trim removes do not count towards the length.
    const std::size_t length = right_trim(text).size();
    if (length > quote_field_width && shown(check, LineFinding::long_quote_line)) {
      add(check, line_number,
          "quote line of entry " + std::to_string(check.entry_number) + " is " + std::to_string(length) +
              " bytes; the screens show only its first " + std::to_string(quote_field_width));
    }
    return;
  }

  long number = 0;
  if (!parse_key_line(left_trim(right_trim(text)), number)) {
    const std::string why = near_miss(text);
    if (!why.empty() && shown(check, LineFinding::near_miss_key)) {
      add(check, line_number, "looks like a key line but is not one (" + why + "): it never matches");
    }
    return;
  }
  // A repeated or never drawn entry still claims its two quote lines; otherwise they would be
  // judged as possible key lines.
  check.entry_number = number;
  check.entry_line = line_number;
  check.quote_lines_left = 2;
  // emplace leaves an existing number alone, so a third occurrence also names the line of the
  // first, not of the second.
  const auto [first, inserted] = check.entries.emplace(number, line_number);
  if (!inserted && shown(check, LineFinding::repeated_entry)) {
    add(check, line_number,
        "entry " + std::to_string(number) + " again (first on line " + std::to_string(first->second) +
            "): the later one wins");
  }
  // With a count of 0 or less there is no range from 1 to hold the number against, and
  // check_config_values reports the count itself.
  if (check.quote_count >= 1 && (number < 1 || number > check.quote_count) &&
      shown(check, LineFinding::never_drawn)) {
    add(check, line_number,
        "entry " + std::to_string(number) + " is never drawn: the quote count is " +
            std::to_string(check.quote_count));
  }
}

void finish_quote_check(QuoteFileCheck& check) {
  // The finding goes to the entry's key line, not to the last line of the file. A caller that
  // stops before the end of the data clears quote_lines_left first, or the entry would be wrongly
  // called cut short.
  if (check.quote_lines_left > 0) {
    add(check, check.entry_line,
        "entry " + std::to_string(check.entry_number) +
            " has fewer than two quote lines before the end of the data: the day it is drawn ends in the error trap");
    check.quote_lines_left = 0;
  }
  // kind indexes both the counters and more_of_kind, so the texts there must keep the order of
  // LineFinding. Seven lines of a kind give five findings and "2 more".
  for (std::size_t kind = 0; kind < line_finding_kinds; ++kind) {
    const long more = check.lines_of_kind[kind] - shown_per_kind;
    if (more > 0) add(check, 0, std::to_string(more) + " " + more_of_kind[kind]);
  }
  if (check.quote_count >= 1) {
    long missing = 0;
    const std::string ranges = missing_ranges(check.entries, check.quote_count, missing);
    if (missing > 0) {
      add(check, 0,
          "no entry for " + ranges + " (" + std::to_string(missing) + " of 1 to " +
              std::to_string(check.quote_count) + "): those days show an empty box");
    }
  }
}

}  // namespace quoxel
