// SPDX-License-Identifier: MIT
#include "import/import_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/board_check.h"
#include "base/board_journal.h"
#include "import/board_update.h"
#include "import/code_page_text.h"
#include "import/import_files.h"
#include "import/quote_file_import.h"
#include "import/saying_fit.h"
#include "import/saying_source.h"
#include "base/board_journal.h"
#include "base/code_page.h"
#include "base/command_options.h"
#include "input/config.h"
#include "base/failure.h"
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
    "FILE - is standard input; a folder stands for the fortune files in it. Each\n"
    "saying is converted to the board's code page and fitted to the two quote\n"
    "lines of the screens; what does not fit is skipped. Standard error has a\n"
    "line for each file and the total, with the skipped counted by reason, and a\n"
    "line of advice for a reason that has one (--from, a code page that would\n"
    "take them). With -C, a relative FILE is read inside DIR, as git -C does.\n"
    "\n"
    "Without --append, quoxel.dat is written anew, numbered from 1. Where the count\n"
    "in quoxel.cfg would then draw numbers that have no entry (days with an empty\n"
    "box), nothing is changed and the import is refused, naming both --append\n"
    "and --count; an append that leaves such days says so. An import where\n"
    "quoxel.dat is missing but a copy of an earlier one stands beside it (one\n"
    "an import kept, .quoxel-old-quoxel.dat, or left) is refused, naming it.\n"
    "\n"
    "  -C DIR         the board's folder, entered first (default: the current one)\n"
    "  --codepage N   the board's DOS code page (default 437)\n"
    "  --from ENC     the input's encoding, one that keeps ASCII (default UTF-8)\n"
    "  --from-cp437   the same as --from CP437 (old DOS files)\n"
    "  --translit     letters the code page lacks by iconv's transliteration\n"
    "                 (Linux only)\n"
    "  --paragraphs   plain text: sayings are separated by blank lines\n"
    "  --width N      quote lines of at most N bytes (1 to 73; default 73)\n"
    "  --append       keep quoxel.dat and number on after its highest entry\n"
    "                 (with no quoxel.dat yet, a notice and a new one from 1)\n"
    "  --count        set line 5 of quoxel.cfg to the new number of entries\n"
    "  --dry-run      write nothing; say what would be done\n"
    "  -v, --verbose  also a line for each saying skipped or cut (20 a reason)\n"
    "  --recover      put back the board's files as they were before an import\n"
    "                 that was interrupted, and import nothing (no FILE)\n"
    "  -h, --help     show this and exit\n"
    "  -V, --version  show the release and exit\n"
    "\n"
    "Exit status: 0 when a saying was imported, 1 when none was, 2 on a usage\n"
    "error, a refused import, or a file that could not be read or written.\n";

constexpr long highest_key = 32767;  // the largest count, so the largest number ever drawn

struct Options {
  std::vector<std::string> inputs;
  std::optional<std::string> folder;  // -C: entered first, so relative FILEs are read inside it
  bool paragraphs = false;
  int code_page = 437;
  std::string from;  // empty: UTF-8
  bool translit = false;
  std::size_t width = widest_quote_line;
  bool append = false;
  bool set_count = false;
  bool dry_run = false;
  bool verbose = false;  // each skipped saying on a line of its own
  bool recover = false;
};

struct Tally {
  long imported = 0;
  long transliterated = 0;  // of those imported
  long too_long = 0;
  long no_form = 0;     // a character the code page has no form of
  long duplicates = 0;
  long unreadable = 0;  // not valid in its encoding, or a line that would read as a key
  long not_encoded = 0; // of those unreadable: not valid in the input's encoding
  long no_number = 0;
  long empty = 0;       // nothing but control bytes and spaces
  long attributions_dropped = 0;  // of those imported
  long unlisted = 0;    // skipped, and reported by their count alone
  std::map<int, long> held_by;  // of those with no form: how many each other code page has every character of
  long skipped() const { return too_long + no_form + duplicates + unreadable + no_number + empty; }
};

void add_to(Tally& total, const Tally& part) {
  total.imported += part.imported;
  total.transliterated += part.transliterated;
  total.too_long += part.too_long;
  total.no_form += part.no_form;
  total.duplicates += part.duplicates;
  total.unreadable += part.unreadable;
  total.not_encoded += part.not_encoded;
  for (const auto& [page, count] : part.held_by) total.held_by[page] += count;
  total.no_number += part.no_number;
  total.empty += part.empty;
  total.attributions_dropped += part.attributions_dropped;
}

// "skipped 3 (1 too long, 2 duplicates)", and the transliterated count.
std::string reasons(const Tally& tally, int code_page) {
  std::string text = "skipped " + std::to_string(tally.skipped());
  const std::string no_form = "no form in code page " + std::to_string(code_page);
  const std::pair<long, std::string> counts[] = {{tally.too_long, "too long"},
                                                 {tally.no_form, no_form},
                                                 {tally.duplicates, tally.duplicates == 1 ? "duplicate" : "duplicates"},
                                                 {tally.unreadable, "unreadable"},
                                                 {tally.no_number, "beyond 32767"},
                                                 {tally.empty, "empty"}};
  std::string kinds;
  for (const auto& [count, kind] : counts) {
    if (count > 0) kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
  }
  if (!kinds.empty()) text += " (" + kinds + ")";
  if (tally.transliterated > 0) text += "; " + std::to_string(tally.transliterated) + " transliterated";
  if (tally.attributions_dropped > 0) {
    text += "; " + std::to_string(tally.attributions_dropped) +
            (tally.attributions_dropped == 1 ? " attribution dropped" : " attributions dropped");
  }
  return text;
}

// The advice for the reasons that have one, a line each: the encoding to
// give where sayings were not UTF-8, and the code page that has every
// character of most of the sayings with no form in the board's.
std::vector<std::string> hints(const Tally& tally, int code_page, const std::string& from) {
  std::vector<std::string> lines;
  if (tally.not_encoded > 0) {
    const std::string count = std::to_string(tally.not_encoded) + " unreadable: ";
    lines.push_back(from.empty() ? count + "not UTF-8; give their encoding with --from (for example --from ISO-8859-1)"
                                 : count + "not valid " + message_quote(from) + "; give their encoding with --from");
  }
  const auto best = std::max_element(tally.held_by.begin(), tally.held_by.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  if (best != tally.held_by.end()) {
    const auto page = std::find_if(board_code_pages().begin(), board_code_pages().end(),
                                   [&](const CodePage& known) { return known.number == best->first; });
    std::string line = std::to_string(tally.no_form) + " with no form in code page " + std::to_string(code_page) +
                       ": code page " + std::to_string(best->first);
    if (page != board_code_pages().end()) line += " (" + page->used_for + ")";
    line += " has every character of " +
            (best->second == tally.no_form ? std::string(tally.no_form == 1 ? "it" : "them all")
                                           : std::to_string(best->second) + " of them");
    line += ", for a board in that code page (--codepage " + std::to_string(best->first) + ")";
    lines.push_back(line);
  }
  return lines;
}

void say(const std::string& line) { write_message_line(line); }

int usage_error(const std::string& why) {
  say("quoxel-import: " + why);
  say(help_hint("quoxel-import"));
  return 2;
}

int cannot(const std::string& why) {
  say("quoxel-import: " + why);
  return 2;
}

// The status once what went to standard output is out: a write that
// failed there (a full disk, a closed pipe) is a failure of the run.
int after_output(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return cannot(std::string("cannot write standard output: ") + std::strerror(errno ? errno : EIO));
  }
  return status;
}

std::string where(const Saying& saying) { return message_quote(saying.file) + ":" + std::to_string(saying.line); }

namespace option {
enum : int {
  folder, code_page, from, from_cp437, translit, paragraphs, width, append, set_count, dry_run, verbose, recover, help, version
};
}

constexpr KnownOption known_options[] = {
    {option::folder, 'C', nullptr, true, true},  // entered once: where FILE is read depends on it
    {option::code_page, 0, "codepage", true},
    {option::from, 0, "from", true},
    {option::from_cp437, 0, "from-cp437"},
    {option::translit, 0, "translit"},
    {option::paragraphs, 0, "paragraphs"},
    {option::width, 0, "width", true},
    {option::append, 0, "append"},
    {option::set_count, 0, "count"},
    {option::dry_run, 0, "dry-run"},
    {option::verbose, 'v', "verbose"},
    {option::recover, 0, "recover"},
    {option::help, 'h', "help"},
    {option::version, 'V', "version"},
};

// Parses the command line; gives 0, or the exit status of a usage error
// (or of --help and --version, as -1 after answering).
int parse(int argc, char** argv, Options& options) {
  const CommandLine line = parse_command_line(argc, argv, known_options);
  if (!line.error.empty()) return usage_error(line.error);
  for (const TakenOption& taken : line.options) {
    const std::string& value = taken.value;
    switch (taken.id) {
      case option::help: std::fputs(usage, stdout); return -1;
      case option::version: std::fputs("quoxel-import " QUOXEL_VERSION "\n", stdout); return -1;
      case option::folder: options.folder = value; break;
      case option::from:
        if (value.empty()) return usage_error("--from needs an encoding's name");
        options.from = value;
        break;
      case option::code_page: {
        const std::optional<int> number = code_page_number(value);
        if (!number) return usage_error("--codepage takes a code page's number, not " + message_quote(value));
        options.code_page = *number;
        break;
      }
      case option::width: {
        char* end = nullptr;
        const long width = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || width < 1 || width > static_cast<long>(widest_quote_line)) {
          return usage_error("--width takes a number from 1 to 73, not " + message_quote(value));
        }
        options.width = static_cast<std::size_t>(width);
        break;
      }
      case option::paragraphs: options.paragraphs = true; break;
      case option::from_cp437: options.from = "CP437"; break;
      case option::translit: options.translit = true; break;
      case option::append: options.append = true; break;
      case option::set_count: options.set_count = true; break;
      case option::dry_run: options.dry_run = true; break;
      case option::verbose: options.verbose = true; break;
      case option::recover: options.recover = true; break;
    }
  }
  options.inputs = line.operands;
  if (options.recover && !options.inputs.empty()) {
    return usage_error("--recover imports nothing: give it no FILE (" + message_quote(options.inputs.front()) + ")");
  }
  if (options.recover && options.dry_run) return usage_error("--recover and --dry-run do not go together");
  if (options.inputs.empty() && !options.recover) return usage_error("no file to import (- for standard input)");
  return 0;
}

// The saying's lines in the board's code page, or why it has none: "" when
// fine.
std::string converted(const Saying& saying, TextConversion& conversion, const Options& options,
                      std::vector<std::string>& lines, bool& transliterated, bool& no_form, int& holder) {
  std::vector<std::string> utf8_lines;
  char32_t missing = 0;
  for (std::size_t i = 0; i < saying.lines.size(); ++i) {
    const ConvertedLine line = convert_line(conversion, saying.lines[i]);
    if (line.invalid) {
      const std::string at = "line " + std::to_string(saying.line + static_cast<long>(i));
      if (options.from.empty()) {
        return at + " is not UTF-8: give its encoding with --from (for example --from ISO-8859-1)";
      }
      return at + " is not valid " + message_quote(options.from);
    }
    if (missing == 0) missing = line.missing;
    transliterated = transliterated || line.transliterated;
    utf8_lines.push_back(line.utf8);
    lines.push_back(line.bytes);
  }
  if (missing == 0) return {};
  no_form = true;
  std::string why = character_name(missing) + " has no code page " + std::to_string(options.code_page) + " form";
  if (const CodePage* other = code_page_with_all(utf8_lines, options.code_page)) {
    holder = other->number;
    why += "; code page " + std::to_string(other->number) + " (" + other->used_for + ") has every character of it";
  } else {
    why += "; no DOS code page has every character of it";
  }
  return why;
}

// The inputs as named, a folder standing for the fortune files in it, in
// name order: not its hidden files, strfile's indexes (.dat) or the .u8
// links beside them, nor what is not a regular file. Throws Failure.
std::vector<std::string> expand_inputs(const std::vector<std::string>& named) {
  std::vector<std::string> inputs;
  for (const std::string& name : named) {
    if (name == "-" || path_kind(name) != PathKind::folder) {
      inputs.push_back(name);
      continue;
    }
    std::vector<std::string> found;
    for (std::string& path : folder_files(name)) {
      if (!path.ends_with(".dat") && !path.ends_with(".u8")) found.push_back(std::move(path));
    }
    std::sort(found.begin(), found.end());
    inputs.insert(inputs.end(), found.begin(), found.end());
  }
  return inputs;
}

// How an input is read: a fortune file with an index beside it is read as
// the index says. An index given in its text's place is refused. Throws
// Failure.
SayingReader reader_for(const std::string& name, const Options& options) {
  SayingReader reader = start_reading(name, options.paragraphs);
  if (name == "-") return reader;
  FortuneIndex index;
  const bool regular = path_kind(name) == PathKind::regular;
  if (regular && read_fortune_index(first_bytes(name, 24), index)) {
    std::string hint = "it is a fortune index (made by strfile), not a file of sayings";
    if (name.ends_with(".dat") && path_kind(name.substr(0, name.size() - 4)) != PathKind::missing) {
      hint += ": its sayings are in " + message_quote(name.substr(0, name.size() - 4));
    }
    fail("import " + message_quote(name), name, hint);
  }
  if (read_fortune_index(first_bytes(name + ".dat", 24), index)) {
    reader.kind = SourceKind::fortune;
    reader.delimiter = index.delimiter;
    reader.rot13 = index.rotated;
  }
  return reader;
}

// All the inputs of one run together: far beyond any collection of
// sayings, it only makes an endless stream (yes, a device) end.
constexpr std::uint64_t max_input_bytes = std::uint64_t{256} << 20;

// quoxel.cfg is five short lines; this bounds a configuration gone wrong.
constexpr std::size_t max_config_bytes = 1024 * 1024;

constexpr std::size_t read_chunk = 64 * 1024;

// How many sayings of each reason a file's report lists one by one.
constexpr long listed_per_reason = 20;

// The whole of a small file. Throws Failure, also when it passes limit.
std::string read_small(const std::string& name, std::size_t limit) {
  InputFile input(name);
  std::string all;
  std::vector<char> chunk(read_chunk);
  while (const std::size_t got = read_some(input, chunk.data(), chunk.size(), name)) {
    all.append(chunk.data(), got);
    if (all.size() > limit) fail("read " + message_quote(name), name, "it is far too large for its kind");
  }
  return all;
}

// Reads the input as a stream and hands each saying to take as it ends.
// Throws Failure when it cannot be read or is no saying file.
void read_sayings(const std::string& name, const Options& options, std::uint64_t& bytes_so_far,
                  const std::function<void(const Saying&)>& take) {
  SayingReader reader = reader_for(name, options);
  InputFile input(name);
  std::vector<char> chunk(read_chunk);
  std::vector<Saying> sayings;
  const auto hand_over = [&] {
    if (!reader.refused.empty()) fail("import " + message_quote(name), name, reader.refused);
    for (const Saying& saying : sayings) take(saying);
    sayings.clear();
  };
  while (const std::size_t got = read_some(input, chunk.data(), chunk.size(), name)) {
    bytes_so_far += got;
    if (bytes_so_far > max_input_bytes) {
      fail("import " + message_quote(name), name, "more than 256 MiB of input: not a file of sayings");
    }
    read_bytes(reader, std::string_view(chunk.data(), got), sayings);
    hand_over();
  }
  read_end(reader, sayings);
  hand_over();
}

// The entries of the quote file as the program reads them: the highest
// number, and the quote lines of each entry a draw can give (a later entry
// of a number wins), for the duplicate check. A line wider than a quote
// line can never equal an imported one and is not kept.
struct ExistingQuotes {
  long highest = 0;
  std::map<std::pair<std::string, std::string>, long> sayings;
};

ExistingQuotes read_existing(const std::string& path) {
  ExistingQuotes existing;
  std::map<long, std::pair<std::string, std::string>> drawable;
  TextFile file = open_for_reading(path);
  while (!at_end(file)) {
    long number = 0;
    if (!parse_key_line(left_trim(right_trim(read_line(file))), number)) continue;
    if (at_end(file)) break;
    std::string line1 = right_trim(read_line(file));
    if (at_end(file)) break;
    std::string line2 = right_trim(read_line(file));
    existing.highest = std::max(existing.highest, number);
    if (number < 1 || number > highest_key) continue;
    if (line1.size() > widest_quote_line || line2.size() > widest_quote_line) {
      drawable.erase(number);
      continue;
    }
    drawable[number] = {std::move(line1), std::move(line2)};
  }
  close_file(file);
  for (auto& [number, lines] : drawable) existing.sayings[std::move(lines)] = number;
  return existing;
}

// The quote file's bytes as they stand, scanned for what an append needs:
// exactly size of them, the size seen under the lock. Throws Failure.
QuoteFileEnd scan_quote_file(const std::string& path, long long size) {
  const PathKind kind = path_kind(path);
  if (kind != PathKind::missing && kind != PathKind::regular) {
    fail("append to " + message_quote(path), path, "it is not a regular file");
  }
  InputFile input(path);
  QuoteFileEnd end;
  std::vector<char> chunk(read_chunk);
  long long read = 0;
  while (const std::size_t got = read_some(input, chunk.data(), chunk.size(), path)) {
    scan_quote_bytes(end, std::string_view(chunk.data(), got));
    read += static_cast<long long>(got);
  }
  if (read != size) fail("append to " + message_quote(path), path, "it changed while the import read it");
  return end;
}

// The board's folder as the messages name it: -C's as typed, or the
// current one.
std::string board_folder(const Options& options) {
  if (options.folder) return message_quote(*options.folder);
  const std::u8string current = std::filesystem::current_path().u8string();
  return message_quote(std::string(current.begin(), current.end()));
}

// The copy of an earlier quoxel.dat that may stand beside a missing one: the
// second name an import keeps the old file under, or a temporary that an
// import of an earlier release left with bytes in it (on Windows such an
// import could end with the file under no other name). Empty when none does.
// A temporary counts only where the board had entries (see
// quote_file_may_stand_aside): on a new board it is a killed import's new
// file, which the lock's clean-up removes.
std::string earlier_quote_file_copy(bool temporaries_too) {
  const std::string aside = aside_name(quote_file_name);
  if (path_kind(aside) != PathKind::missing) return aside;
  if (!temporaries_too) return "";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    const std::string name = entry.path().filename().string();
    std::error_code look;
    if (is_replacement_temporary(name) && entry.is_regular_file(look) && entry.file_size(look) > 0 && !look) {
      return name;
    }
  }
  return "";
}

// Refuses an import where quoxel.dat is missing and a copy of an earlier
// one stands beside it: the sayings may be only there. Looked at before
// the lock is taken, so that nothing (a journal carried out, a leftover
// swept) has changed yet; a journal that stands is the recovery's to
// finish first. Throws Failure.
void refuse_beside_an_old_copy(const Options& options) {
  if (board_journal_state(".").look.verdict != JournalVerdict::none || identify_board_file(quote_file_name).exists) {
    return;
  }
  const std::string copy = earlier_quote_file_copy(quote_file_may_stand_aside());
  if (copy.empty()) return;
  const bool aside = copy == aside_name(quote_file_name);
  fail("import", "",
       "there is no " + std::string(quote_file_name) + " in " + board_folder(options) + ", but " + message_quote(copy) +
           " beside it " + (aside ? "is an earlier " : "may be an earlier ") + quote_file_name + " that an import " +
           (aside ? "kept" : "left") + ": " + (aside ? "" : "look at it, then ") + "rename it to " + quote_file_name +
           " to keep its sayings, or remove it to start a new one");
}

}  // namespace

int run_import_command(int argc, char** argv) {
  Options options;
  if (const int status = parse(argc, argv, options)) return status < 0 ? after_output(0) : status;
  bool entered = false;  // into -C's folder: relative names in failures are then inside it
  try {
    if (options.folder) enter_board_folder(*options.folder);
    entered = true;
    if (!options.recover) refuse_beside_an_old_copy(options);

    // Under the board folder's lock from before either file is read until
    // both are in place: the numbers come from the very bytes kept, and an
    // import that an earlier one left half-way is finished first.
    bool recovered = false;
    const std::string shown = options.folder ? *options.folder : ".";
    if (options.dry_run) {
      // Predicted from the files as they are: where a journal stands, they
      // are not the board's until it is carried out.
      const JournalState state = board_journal_state(".");
      if (state.look.verdict == JournalVerdict::hot || state.look.verdict == JournalVerdict::foreign ||
          state.look.verdict == JournalVerdict::refused || state.look.verdict == JournalVerdict::damaged) {
        return cannot("cannot say what an import would do: " +
                      journal_notice(state, options.folder ? *options.folder : ""));
      }
    }
    const BoardLock lock = options.dry_run ? BoardLock{} : lock_board(shown, recovered);
    // Said at once: whatever the import does next, the board was changed.
    for (const std::string& notice : take_notices()) say("quoxel-import: " + notice);
    if (options.recover) {
      say(recovered ? "quoxel-import: quoxel.dat and quoxel.cfg are back as they were before the interrupted import"
                    : "quoxel-import: no interrupted import to recover from");
      return 0;
    }
    if (recovered) {
      say("quoxel-import: an interrupted import was undone first: quoxel.dat and quoxel.cfg are as they were before it");
    }

    QuoteFileEnd old_end;
    ExistingQuotes existing;
    const FileIdentity quotes_seen = identify_board_file(quote_file_name);
    const bool appending = options.append && quotes_seen.exists;
    if (options.append && !quotes_seen.exists) {
      say("quoxel-import: no " + std::string(quote_file_name) + " in " + board_folder(options) +
          " yet: starting a new one");
    }
    if (appending) {
      old_end = scan_quote_file(quote_file_name, quotes_seen.size);
      const std::string why = why_not_appendable(old_end);
      if (!why.empty()) return cannot("cannot append to " + std::string(quote_file_name) + ": " + why);
      existing = read_existing(quote_file_name);
    }
    // The count is read even when it is kept, to say what a run draws.
    std::string old_config;
    const FileIdentity config_seen = identify_board_file(config_file_name);
    const bool count_known = config_seen.exists && path_kind(config_file_name) == PathKind::regular;
    if (options.set_count && config_seen.exists && !count_known) {
      fail("set the count in " + std::string(config_file_name), config_file_name, "it is not a regular file");
    }
    if (options.set_count || count_known) old_config = read_small(config_file_name, max_config_bytes);

    TextConversion conversion;
    start_conversion(conversion, board_code_page(options.code_page), options.from, options.translit);
    const std::vector<std::string> inputs = expand_inputs(options.inputs);

    std::vector<NewEntry> entries;
    Tally total;
    long number = existing.highest;
    std::uint64_t bytes_read = 0;
    for (const std::string& input : inputs) {
      Tally tally;
      // The first few of each reason are listed, the rest only counted, so
      // that what an endless or a vast input says stays readable.
      const auto skip = [&](long& counter, const Saying& saying, const auto& why) {
        if (++counter <= listed_per_reason) {
          if (options.verbose) say(where(saying) + ": " + std::string(why()));
        } else {
          ++tally.unlisted;
        }
      };
      const std::string too_long = "skipped: too long for two lines of " + std::to_string(options.width);
      read_sayings(input, options, bytes_read, [&](const Saying& saying) {
        if (saying.oversized) {
          skip(tally.too_long, saying, [&] { return too_long; });
          return;
        }
        std::vector<std::string> lines;
        bool transliterated = false;
        bool no_form = false;
        int holder = 0;
        const std::string unconverted =
            converted(saying, conversion, options, lines, transliterated, no_form, holder);
        if (!unconverted.empty()) {
          if (!no_form) ++tally.not_encoded;
          if (holder != 0) ++tally.held_by[holder];
          skip(no_form ? tally.no_form : tally.unreadable, saying, [&] { return "skipped: " + unconverted; });
          return;
        }
        const FittedSaying fitted = fit_saying(lines, saying.attribution, options.width);
        if (fitted.result == FitResult::empty) {
          skip(tally.empty, saying, [&] { return "skipped: nothing in it but control bytes and spaces"; });
          return;
        }
        if (fitted.result == FitResult::too_long) {
          skip(tally.too_long, saying, [&] { return too_long; });
          return;
        }
        if (reads_as_key_line(fitted.line1) || reads_as_key_line(fitted.line2)) {
          skip(tally.unreadable, saying, [&] { return "skipped: a line of it would read as a key line"; });
          return;
        }
        // Not a structured binding: clang 14 cannot capture one in a lambda.
        const auto emplaced = existing.sayings.try_emplace({fitted.line1, fitted.line2}, number + 1);
        const auto known = emplaced.first;
        if (!emplaced.second) {
          skip(tally.duplicates, saying,
               [&] { return "skipped: duplicate of entry " + std::to_string(known->second); });
          return;
        }
        if (number >= highest_key) {
          existing.sayings.erase(known);
          skip(tally.no_number, saying, [&] { return "skipped: no number left (a board draws at most 32767)"; });
          return;
        }
        if (fitted.result == FitResult::attribution_dropped) {
          skip(tally.attributions_dropped, saying, [&] { return "attribution dropped: the saying takes both lines"; });
        }
        ++tally.imported;
        if (transliterated) ++tally.transliterated;
        entries.push_back({++number, fitted.line1, fitted.line2});
      });
      if (options.verbose && tally.unlisted > 0) {
        say(message_quote(input) + ": " + std::to_string(tally.unlisted) +
            " more like those above, not listed one by one");
      }
      {
        say(message_quote(input) + ": imported " + std::to_string(tally.imported) + " of " +
            std::to_string(tally.imported + tally.skipped()) + "; " + reasons(tally, options.code_page));
      }
      add_to(total, tally);
    }

    const long imported = static_cast<long>(entries.size());
    std::string summary = "imported " + std::to_string(imported) + (imported == 1 ? " saying" : " sayings");
    if (imported > 0) {
      summary += " as " + std::to_string(entries.front().number) +
                 (imported > 1 ? "-" + std::to_string(entries.back().number) : "");
    }
    summary += "; " + reasons(total, options.code_page);
    const auto say_summary = [&](const std::string& before) {
      say(before + summary);
      for (const std::string& hint : hints(total, options.code_page, options.from)) say(hint);
    };
    if (imported == 0) {
      say_summary("");
      return 1;
    }
    // The count a run reads decides which entries it draws: no import
    // leaves it pointing past the entries unsaid, and a replacing one that
    // would is refused before anything changes.
    if (!options.set_count && count_known) {
      const long count = quote_count_of(old_config);
      const DrawnNumbers drawn = drawn_numbers(static_cast<std::int16_t>(count));
      const long first_empty = drawn.first < 1 ? drawn.first : number + 1;
      const long last_empty = drawn.first < 1 ? 0 : drawn.last;
      const std::string empty_days = "with the count " + std::to_string(count) + " in " +
                                     std::string(config_file_name) + ", runs that draw " + std::to_string(first_empty) +
                                     (last_empty > first_empty ? " to " + std::to_string(last_empty) : "");
      if (!appending && (drawn.first < 1 || drawn.last > number)) {
        const std::string range =
            "1" + (number > 1 ? "-" + std::to_string(number) : std::string());
        return cannot(std::string(quotes_seen.exists ? "cannot replace " : "cannot start ") + quote_file_name +
                      " with entries " + range + ": " + empty_days + " would show an empty box; give " +
                      (quotes_seen.exists ? "--append to add them after its entries, or " : "") +
                      "--count to set the count to " + std::to_string(number));
      }
      if (appending && drawn.last > number) {
        add_notice(empty_days + " show an empty box, past the highest entry " + std::to_string(number) +
                   "; --count sets the count to it");
      }
    }

    const std::string new_entries = entry_bytes(old_end, entries);
    std::string new_config;
    if (options.set_count) {
      new_config = with_quote_count(old_config, number);
      if (new_config.empty()) return cannot("cannot set the count: quoxel.cfg has fewer than four lines");
    }
    if (options.dry_run) {
      const long long old_size = appending ? quotes_seen.size : 0;
      std::printf("would write %s: %lld bytes, entries %ld-%ld\n", quote_file_name,
                  old_size + static_cast<long long>(new_entries.size()), entries.front().number,
                  entries.back().number);
      if (options.set_count) std::printf("would set line 5 of %s to %ld\n", config_file_name, number);
      for (const std::string& notice : take_notices()) say("quoxel-import: " + notice);
      say_summary("dry run: ");
      return after_output(0);
    }
    // Both files can be written, and both new contents are complete, before
    // either is touched: a failure up to here leaves both as they were.
    BoardFile quotes = begin_board_file(quote_file_name);
    BoardFile config;
    if (options.set_count) config = begin_board_file(config_file_name);
    if (appending && keep_old_bytes(quotes) != quotes_seen.size) {
      fail("append to " + std::string(quote_file_name), quote_file_name, "it changed while the import read it");
    }
    write_board_file(quotes, new_entries);
    if (options.set_count) write_board_file(config, new_config);
    // What was read is what is replaced: no other writer came between
    // (before the space is reserved, which changes the file's time).
    if (appending) confirm_unchanged(quote_file_name, quotes_seen);
    if (options.set_count) confirm_unchanged(config_file_name, config_seen);
    make_ready(quotes);
    if (options.set_count) make_ready(config);
    // Every state a kill between the two can leave draws only numbers that
    // have an entry: a growing count waits for its entries, a shrinking one
    // goes first.
    if (!options.set_count) {
      put_board_files(quotes, nullptr);
    } else if (number >= quote_count_of(old_config)) {
      put_board_files(quotes, &config);
    } else {
      put_board_files(config, &quotes);
    }
    for (const std::string& notice : take_notices()) say("quoxel-import: " + notice);
    say_summary("");
    return 0;
  } catch (Failure& failure) {
    // A relative name was looked for inside -C's folder, as git -C does:
    // the message says where, since the user may have meant their own.
    if (options.folder && entered && !failure.path.empty() && std::filesystem::path(failure.path).is_relative()) {
      failure.action += " in the board's folder " + message_quote(*options.folder);
    }
    return cannot(describe(failure));
  }
}

}  // namespace quoxel
