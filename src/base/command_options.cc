// SPDX-License-Identifier: MIT
#include "base/command_options.h"

#include <getopt.h>

#include <algorithm>

#include "base/failure.h"

namespace quoxel {
namespace {

// getopt_long's value for the long option at specs[i]: past every byte, so
// that it never meets a short option's letter.
constexpr int long_value_base = 256;

// A word as typed, in quotes, with no control byte passing to the terminal.
std::string quoted(std::string_view word) {
  const std::string shown = message_quote(word);
  return shown.starts_with('\'') ? shown : "'" + shown + "'";
}

// How a word names an option, for a message: "-C", "--codepage".
std::string spec_name(const OptionSpec& spec) {
  if (spec.long_name) return std::string("--") + spec.long_name;
  return std::string("-") + spec.short_name;
}

const OptionSpec* spec_for(int value, std::span<const OptionSpec> specs) {
  if (value >= long_value_base && value - long_value_base < static_cast<int>(specs.size())) {
    return &specs[static_cast<std::size_t>(value - long_value_base)];
  }
  for (const OptionSpec& spec : specs) {
    if (spec.short_name != 0 && spec.short_name == value) return &spec;
  }
  return nullptr;
}

// What is wrong with a long word ("--co", "--append=x") that getopt_long
// refused without naming an option: getopt_long itself only prints it.
std::string long_word_error(std::string_view word, std::span<const OptionSpec> specs) {
  if (!word.starts_with("--")) return "unknown option " + quoted(word);
  const std::string_view name = word.substr(2, word.find('=') - 2);
  const bool has_value = word.find('=') != std::string_view::npos;
  std::vector<const OptionSpec*> matches;
  for (const OptionSpec& spec : specs) {
    if (!spec.long_name) continue;
    const std::string_view long_name = spec.long_name;
    if (long_name == name) {
      matches.assign(1, &spec);
      break;
    }
    if (long_name.starts_with(name)) matches.push_back(&spec);
  }
  const std::string shown = quoted("--" + std::string(name));
  if (matches.empty()) return "unknown option " + shown;
  if (matches.size() > 1) {
    std::string names;
    for (const OptionSpec* spec : matches) names += (names.empty() ? "" : ", ") + spec_name(*spec);
    return "option " + shown + " is ambiguous: it could be " + names;
  }
  if (has_value && !matches.front()->takes_value) return "option " + spec_name(*matches.front()) + " takes no value";
  return "unknown option " + shown;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv, std::span<const OptionSpec> specs) {
  // ":" first: a missing value comes back as ':' and getopt_long prints
  // nothing; the message is ours.
  std::string short_names = ":";
  std::vector<option> long_options;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const OptionSpec& spec = specs[i];
    if (spec.short_name != 0) {
      short_names += spec.short_name;
      if (spec.takes_value) short_names += ':';
    }
    if (spec.long_name) {
      long_options.push_back({spec.long_name, spec.takes_value ? required_argument : no_argument, nullptr,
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
        const OptionSpec* spec = spec_for(optopt, specs);
        const bool given_value = word.find('=') != std::string_view::npos;
        line.error = got == ':' && spec && !given_value ? "option " + spec_name(*spec) + " needs a value"
                                                        : long_word_error(word, specs);
      } else if (optopt != 0) {  // a short option's letter
        const std::string letter = "-" + std::string(1, static_cast<char>(optopt));
        line.error = got == ':' ? "option " + letter + " needs a value" : "unknown option " + quoted(letter);
      } else {  // a long word that names no option, or more than one
        line.error = long_word_error(word, specs);
      }
      return line;
    }
    const OptionSpec* spec = spec_for(got, specs);
    if (!spec) {
      line.error = "unknown option " + quoted(word);
      return line;
    }
    if (spec->once && std::find(seen.begin(), seen.end(), spec->id) != seen.end()) {
      line.error = "option " + spec_name(*spec) + " may be given only once";
      return line;
    }
    seen.push_back(spec->id);
    line.options.push_back({spec->id, spec->takes_value && optarg ? optarg : ""});
  }
  for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv[i]);
  return line;
}

std::string help_hint(std::string_view program) { return "Try '" + std::string(program) + " --help'."; }

}  // namespace quoxel
