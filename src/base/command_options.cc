// SPDX-License-Identifier: MIT
#include "base/command_options.h"

#include <getopt.h>

#include <algorithm>

#include "base/failure.h"

namespace quoxel {
namespace {

// getopt_long's value for the long option at known[i]: past every byte, so
// that it never meets a short option's letter.
constexpr int long_value_base = 256;

// A word as typed, in quotes, with no control byte passing to the terminal.
std::string quoted(std::string_view word) {
  const std::string shown = message_quote(word);
  return shown.starts_with('\'') ? shown : "'" + shown + "'";
}

// How a word names an option, for a message: "-C", "--codepage".
std::string option_name(const KnownOption& entry) {
  if (entry.long_name) return std::string("--") + entry.long_name;
  return std::string("-") + entry.short_name;
}

const KnownOption* known_option_for(int value, std::span<const KnownOption> known) {
  if (value >= long_value_base && value - long_value_base < static_cast<int>(known.size())) {
    return &known[static_cast<std::size_t>(value - long_value_base)];
  }
  for (const KnownOption& entry : known) {
    if (entry.short_name != 0 && entry.short_name == value) return &entry;
  }
  return nullptr;
}

// What is wrong with a long word ("--co", "--append=x") that getopt_long
// refused without naming an option: getopt_long itself only prints it.
std::string long_word_error(std::string_view word, std::span<const KnownOption> known) {
  if (!word.starts_with("--")) return "unknown option " + quoted(word);
  const std::string_view name = word.substr(2, word.find('=') - 2);
  const bool has_value = word.find('=') != std::string_view::npos;
  std::vector<const KnownOption*> matches;
  for (const KnownOption& entry : known) {
    if (!entry.long_name) continue;
    const std::string_view long_name = entry.long_name;
    if (long_name == name) {
      matches.assign(1, &entry);
      break;
    }
    if (long_name.starts_with(name)) matches.push_back(&entry);
  }
  const std::string shown = quoted("--" + std::string(name));
  if (matches.empty()) return "unknown option " + shown;
  if (matches.size() > 1) {
    std::string names;
    for (const KnownOption* entry : matches) names += (names.empty() ? "" : ", ") + option_name(*entry);
    return "option " + shown + " is ambiguous: it could be " + names;
  }
  if (has_value && !matches.front()->takes_value) return "option " + option_name(*matches.front()) + " takes no value";
  return "unknown option " + shown;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv, std::span<const KnownOption> known) {
  // ":" first: a missing value comes back as ':' and getopt_long prints
  // nothing; the message is ours.
  std::string short_names = ":";
  std::vector<option> long_options;
  for (std::size_t i = 0; i < known.size(); ++i) {
    const KnownOption& entry = known[i];
    if (entry.short_name != 0) {
      short_names += entry.short_name;
      if (entry.takes_value) short_names += ':';
    }
    if (entry.long_name) {
      long_options.push_back({entry.long_name, entry.takes_value ? required_argument : no_argument, nullptr,
                              long_value_base + static_cast<int>(i)});
    }
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  CommandLine line;
  std::vector<int> seen;
  opterr = 0;
  optind = 0;  // 0, not 1: glibc and mingw-w64 both start over from scratch
  while (true) {
    const int got = getopt_long(argc, argv, short_names.c_str(), long_options.data(), nullptr);
    if (got == -1) break;
    // The word just read: getopt_long has stepped past a long option, and
    // past a short one at the end of its word, before it answers.
    const std::string_view word = optind >= 1 && optind <= argc ? argv[optind - 1] : "";
    if (got == ':' || got == '?') {
      if (optopt >= long_value_base) {  // a long option, named by its value
        // mingw-w64 answers ':' for a value given to an option that takes
        // none, glibc '?': the word tells which it was.
        const KnownOption* entry = known_option_for(optopt, known);
        const bool given_value = word.find('=') != std::string_view::npos;
        line.error = got == ':' && entry && !given_value ? "option " + option_name(*entry) + " needs a value"
                                                        : long_word_error(word, known);
      } else if (optopt != 0) {  // a short option's letter
        const std::string letter = "-" + std::string(1, static_cast<char>(optopt));
        line.error = got == ':' ? "option " + letter + " needs a value" : "unknown option " + quoted(letter);
      } else {  // a long word that names no option, or more than one
        line.error = long_word_error(word, known);
      }
      return line;
    }
    const KnownOption* entry = known_option_for(got, known);
    if (!entry) {
      line.error = "unknown option " + quoted(word);
      return line;
    }
    if (entry->once && std::find(seen.begin(), seen.end(), entry->id) != seen.end()) {
      line.error = "option " + option_name(*entry) + " may be given only once";
      return line;
    }
    seen.push_back(entry->id);
    line.options.push_back({entry->id, entry->takes_value && optarg ? optarg : ""});
  }
  for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv[i]);
  return line;
}

std::string help_hint(std::string_view program) { return "Try '" + std::string(program) + " --help'."; }

}  // namespace quoxel
