// SPDX-License-Identifier: MIT
#include "import/import_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "check/board_check.h"
#include "import/cp437_text.h"
#include "import/quote_file_import.h"
#include "import/saying_fit.h"
#include "import/saying_source.h"
#include "input/config.h"
#include "input/failure.h"
#include "input/quote_pick.h"
#include "input/text.h"
#include "input/text_file.h"
#include "version.h"

namespace quoxel {
namespace {

constexpr const char* usage =
    "Usage: quoxel-import [OPTION]... FILE...\n"
    "Brings sayings into a board's quoxel.dat: from fortune files (entries\n"
    "separated by a line holding only %) and from plain text, one saying a line.\n"
    "FILE - is standard input. Each saying is converted to code page 437 and\n"
    "fitted to the two quote lines of the screens; what does not fit is skipped\n"
    "and reported on standard error.\n"
    "\n"
    "  -C DIR         the board's folder (default: the current one)\n"
    "  --paragraphs   plain text: sayings are separated by blank lines\n"
    "  --from-cp437   the input is code page 437 already (old DOS files)\n"
    "  --width N      quote lines of at most N bytes (1 to 73; default 73)\n"
    "  --append       keep quoxel.dat and number on after its highest entry\n"
    "  --count        set line 5 of quoxel.cfg to the new number of entries\n"
    "  --dry-run      write nothing; say what would be done\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 when a saying was imported, 1 when none was, 2 on a usage\n"
    "error or a file that could not be read or written.\n";

constexpr long highest_key = 32767;  // the largest count, so the largest number ever drawn

struct Options {
  std::vector<std::string> inputs;
  std::string folder;
  bool paragraphs = false;
  bool from_cp437 = false;
  std::size_t width = widest_quote_line;
  bool append = false;
  bool set_count = false;
  bool dry_run = false;
};

struct Tally {
  long too_long = 0;
  long unmappable = 0;
  long duplicates = 0;
  long unreadable = 0;  // not UTF-8, or a line that would read as a key
  long no_number = 0;
  long skipped() const { return too_long + unmappable + duplicates + unreadable + no_number; }
};

void say(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

int usage_error(const std::string& why) {
  say("quoxel-import: " + why);
  std::fputs("Try quoxel-import --help.\n", stderr);
  return 2;
}

int cannot(const std::string& why) {
  say("quoxel-import: " + why);
  return 2;
}

std::string where(const Saying& saying) { return message_quote(saying.file) + ":" + std::to_string(saying.line); }

std::string code_point_name(char32_t code_point) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
  return name;
}

// Parses the command line; gives 0, or the exit status of a usage error
// (or of --help and --version, as -1 after answering).
int parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return -1;
    }
    if (arg == "--version") {
      std::fputs("quoxel-import " QUOXEL_VERSION "\n", stdout);
      return -1;
    }
    if (arg == "-C" || arg == "--width") {
      if (i + 1 >= argc) return usage_error(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "-C") {
        options.folder = value;
        continue;
      }
      char* end = nullptr;
      const long width = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || width < 1 || width > static_cast<long>(widest_quote_line)) {
        return usage_error("--width takes a number from 1 to 73, not " + message_quote(value));
      }
      options.width = static_cast<std::size_t>(width);
    } else if (arg == "--paragraphs") {
      options.paragraphs = true;
    } else if (arg == "--from-cp437") {
      options.from_cp437 = true;
    } else if (arg == "--append") {
      options.append = true;
    } else if (arg == "--count") {
      options.set_count = true;
    } else if (arg == "--dry-run") {
      options.dry_run = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + message_quote(arg));
    } else {
      options.inputs.push_back(arg);
    }
  }
  if (options.inputs.empty()) return usage_error("no file to import (- for standard input)");
  return 0;
}

// The whole of a file, or of standard input for "-". Throws Failure.
std::string slurp(const std::string& name) {
  const int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_errno("open " + message_quote(name) + " for reading", name, errno);
  std::string all;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      if (fd != STDIN_FILENO) ::close(fd);
      fail_errno("read " + message_quote(name), name, error);
    }
    if (got == 0) break;
    all.append(chunk, static_cast<std::size_t>(got));
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return all;
}

// The entries of the quote file as the program reads them: the highest
// number, and each entry's quote lines, for the duplicate check.
struct ExistingQuotes {
  long highest = 0;
  std::map<std::pair<std::string, std::string>, long> sayings;
};

ExistingQuotes read_existing(const std::string& path) {
  ExistingQuotes existing;
  TextFile file = open_for_reading(path);
  while (!at_end(file)) {
    long number = 0;
    if (!parse_key_line(left_trim(right_trim(read_line(file))), number)) continue;
    if (at_end(file)) break;
    std::string line1 = right_trim(read_line(file));
    if (at_end(file)) break;
    std::string line2 = right_trim(read_line(file));
    existing.highest = std::max(existing.highest, number);
    existing.sayings[{std::move(line1), std::move(line2)}] = number;
  }
  close_file(file);
  return existing;
}

// The saying's lines in code page 437, or why it has none: "" when fine.
std::string converted(const Saying& saying, bool from_cp437, std::vector<std::string>& lines) {
  for (const std::string& line : saying.lines) {
    if (from_cp437) {
      lines.push_back(clean_cp437(line));
      continue;
    }
    const Cp437Text text = utf8_to_cp437(line);
    if (text.invalid) return "bytes that are not UTF-8 (--from-cp437 reads old DOS files)";
    if (text.unmappable) return "no code page 437 form for " + code_point_name(text.unmappable);
    lines.push_back(text.bytes);
  }
  return {};
}

void write_whole(const std::string& path, const std::string& bytes, TextFile& file) {
  file = open_for_writing(path);
  write_text(file, bytes);
}

}  // namespace

int run_import_command(int argc, char** argv) {
  Options options;
  if (const int status = parse(argc, argv, options)) return status < 0 ? 0 : status;
  if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) {
    return cannot("cannot enter " + message_quote(options.folder) + ": " + std::strerror(errno));
  }

  try {
    std::string old_quotes;
    ExistingQuotes existing;
    if (options.append && ::access(quote_file_name, F_OK) == 0) {
      old_quotes = slurp(quote_file_name);
      const std::string why = why_not_appendable(old_quotes);
      if (!why.empty()) return cannot("cannot append to " + std::string(quote_file_name) + ": " + why);
      existing = read_existing(quote_file_name);
    }
    std::string old_config;
    if (options.set_count) old_config = slurp(config_file_name);

    std::vector<NewEntry> entries;
    Tally tally;
    long number = existing.highest;
    for (const std::string& input : options.inputs) {
      const std::string text = slurp(input);
      for (const Saying& saying : split_sayings(text, input, options.paragraphs)) {
        std::vector<std::string> lines;
        const std::string unconverted = converted(saying, options.from_cp437, lines);
        if (!unconverted.empty()) {
          say(where(saying) + ": skipped: " + unconverted);
          ++(unconverted.starts_with("no code page") ? tally.unmappable : tally.unreadable);
          continue;
        }
        const FittedSaying fitted = fit_saying(lines, saying.attribution, options.width);
        if (fitted.result == FitResult::too_long) {
          say(where(saying) + ": skipped: too long for two lines of " + std::to_string(options.width));
          ++tally.too_long;
          continue;
        }
        if (reads_as_key_line(fitted.line1) || reads_as_key_line(fitted.line2)) {
          say(where(saying) + ": skipped: a line of it would read as a key line");
          ++tally.unreadable;
          continue;
        }
        const auto [known, fresh] = existing.sayings.try_emplace({fitted.line1, fitted.line2}, number + 1);
        if (!fresh) {
          say(where(saying) + ": skipped: duplicate of entry " + std::to_string(known->second));
          ++tally.duplicates;
          continue;
        }
        if (number >= highest_key) {
          existing.sayings.erase(known);
          say(where(saying) + ": skipped: no number left (a board draws at most 32767)");
          ++tally.no_number;
          continue;
        }
        if (fitted.result == FitResult::attribution_dropped) {
          say(where(saying) + ": attribution dropped: the saying takes both lines");
        }
        entries.push_back({++number, fitted.line1, fitted.line2});
      }
    }

    const long imported = static_cast<long>(entries.size());
    std::string summary = "imported " + std::to_string(imported) + (imported == 1 ? " saying" : " sayings");
    if (imported > 0) {
      summary += " as " + std::to_string(entries.front().number) +
                 (imported > 1 ? "-" + std::to_string(entries.back().number) : "");
    }
    summary += "; skipped " + std::to_string(tally.skipped());
    if (tally.skipped() > 0) {
      std::string kinds;
      const std::pair<long, const char*> counts[] = {{tally.too_long, "too long"},
                                                     {tally.unmappable, "unmappable"},
                                                     {tally.duplicates, tally.duplicates == 1 ? "duplicate" : "duplicates"},
                                                     {tally.unreadable, "unreadable"},
                                                     {tally.no_number, "beyond 32767"}};
      for (const auto& [count, kind] : counts) {
        if (count > 0) kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
      }
      summary += " (" + kinds + ")";
    }
    if (imported == 0) {
      say(summary);
      return 1;
    }

    const std::string new_quotes = append_entries(old_quotes, entries);
    std::string new_config;
    if (options.set_count) {
      new_config = with_quote_count(old_config, number);
      if (new_config.empty()) return cannot("cannot set the count: quoxel.cfg has fewer than four lines");
    }
    if (options.dry_run) {
      std::printf("would write %s: %zu bytes, entries %ld-%ld\n", quote_file_name, new_quotes.size(),
                  entries.front().number, entries.back().number);
      if (options.set_count) std::printf("would set line 5 of %s to %ld\n", config_file_name, number);
      say("dry run: " + summary);
      return 0;
    }
    // Both new files are complete on the disk before either takes its
    // old one's place, so a full disk leaves both as they were.
    TextFile quotes;
    TextFile config;
    write_whole(quote_file_name, new_quotes, quotes);
    if (options.set_count) write_whole(config_file_name, new_config, config);
    sync_file(quotes);
    if (options.set_count) sync_file(config);
    // Then both renames, and one sync of the folder they share.
    FolderSyncs renamed;
    close_file(quotes, &renamed);
    if (options.set_count) close_file(config, &renamed);
    sync_folders(renamed);
    for (const std::string& notice : take_notices()) say("quoxel-import: " + notice);
    say(summary);
    return 0;
  } catch (const Failure& failure) {
    return cannot(describe(failure));
  }
}

}  // namespace quoxel
