// SPDX-License-Identifier: MIT
#include "check/check_command.h"

#include "check/board_access.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/board_journal.h"
#include "base/code_page.h"
#include "base/command_options.h"
#include "base/failure.h"
#include "base/file_replacement.h"
#include "input/text_file.h"
#include "run/terminal.h"
#include "version.h"

namespace quoxel {
namespace {

// Carries out the quoxel-check command, from its arguments to its exit status. run_check_command
// parses the options, enters the board's folder if one is given, and only then looks at the
// journal and calls check_board, because the file names are relative to the current folder.
// check_board reads the configuration first, since the quote file is checked against its count,
// and joins the findings of both. A Failure that no inner step turns into a finding ends in
// run_check_command as a message and status 2.
constexpr const char* usage =
    "Usage: quoxel-check [-C DIR] [--codepage N]\n"
    "Checks quoxel.cfg and quoxel.dat in the current directory (or DIR) for\n"
    "faults that a run shows only on the day they matter. Prints each finding\n"
    "as file:line: message, then a summary.\n"
    "\n"
    "  -C DIR          check the board in DIR (one board at a time)\n"
    "  --codepage N    the board's DOS code page (default 437)\n"
    "  -h, --help      show this and exit\n"
    "  -V, --version   show the release and exit\n"
    "\n"
    "Exit status: 0 no findings, 1 findings, 2 a usage error or files that could\n"
    "not be read.\n";

namespace option {
enum : int { folder, code_page, help, version };
}

constexpr KnownOption known_options[] = {
    {option::folder, 'C', nullptr, true, true},  // one board a run: its findings name its files alone
    {option::code_page, 0, "codepage", true},
    {option::help, 'h', "help"},
    {option::version, 'V', "version"},
};

struct Arguments {
  std::optional<std::string> folder;
  // Kept as typed, so that a value that is no number can be quoted in the usage error;
  // run_check_command converts it.
  std::string code_page = "437";
  bool help = false;
  bool version = false;
};

void say(const std::string& line) { write_error_line("quoxel-check: " + line); }

// Gives the exit status itself, so that callers can return the call directly.
int usage_error(const std::string& why) {
  say(why);
  write_error_line(help_hint("quoxel-check"));
  return 2;
}

// Parses argv into arguments; gives 0, or 2 after saying what is wrong.
int parse(int argc, char** argv, Arguments& arguments) {
  const CommandLine line = parse_command_line(argc, argv, known_options);
  if (!line.error.empty()) return usage_error(line.error);
  for (const TakenOption& taken : line.options) {
    switch (taken.id) {
      case option::folder: arguments.folder = taken.value; break;
      case option::code_page: arguments.code_page = taken.value; break;
      case option::help: arguments.help = true; break;
      case option::version: arguments.version = true; break;
    }
  }
  if (!line.operands.empty()) {
    return usage_error("unexpected argument " + message_quote(line.operands.front()) +
                       " (a board's folder goes after -C)");
  }
  return 0;
}

// The folder that a screen path names its file in: whether it is there,
// writable by this account (as a run under it would open it), whether the
// screen itself may be replaced, and where the daily run as shipped may
// write it.
void check_screen_path(const std::string& path, long line, const char* which, std::vector<Finding>& findings) {
  const std::string screen = std::string("the ") + which + " screen";
  // An empty path or a missing folder ends the check of this screen, as the later tests would only
  // repeat the same fault in other words.
  if (path.empty()) {
    findings.push_back({config_file_name, line, screen + " path is empty"});
    return;
  }
  const std::string folder = directory_of(path);
  if (!folder_exists(folder)) {
    findings.push_back({config_file_name, line, screen + "'s folder " + message_quote(folder) + " does not exist"});
    return;
  }
  // The two tests are alternatives, so a path gets at most one fault. With the note below that
  // makes two findings at most, which max_board_findings relies on.
  if (!may_write_screen(folder, path)) {
    findings.push_back({config_file_name, line, screen + "'s folder " + message_quote(folder) + " is not writable"});
  } else if (!may_replace_screen(path)) {
    findings.push_back({config_file_name, line,
                        screen + " " + message_quote(path) + " cannot be replaced: it is read-only to this account"});
  }
  const std::string note = screen_place_note(path);
  // The last field marks it as a note: it is printed and counted apart, and leaves the exit status
  // alone.
  if (!note.empty()) findings.push_back({config_file_name, line, screen + " " + note, true});
}

// The quote file's findings, in bounded memory. Throws Failure when it
// cannot be opened.
QuoteFileCheck check_quote_file(const std::string& path, std::int16_t quote_count, int code_page) {
  QuoteFileCheck check = start_quote_check(quote_count);
  check.code_page = code_page;
  // Opened outside the try block, so a file that cannot be opened throws to the caller, while a
  // failure during reading becomes a finding.
  TextFile file = open_for_reading(path);
  const bool regular = is_regular(file.handle);
  try {
    while (!at_end(file)) {
      // Tested before each line, and only for what is not a regular file: a pipe may never end.
      // The shift turns bytes into MiB, 16777216 into 16.
      if (!regular && file.bytes_in > check_stream_limit) {
        check.findings.push_back({quote_file_name, 0,
                                  "not a regular file, and longer than " + std::to_string(check_stream_limit >> 20) +
                                      " MiB: only that much was checked, and every run reads it to its end"});
        check.quote_lines_left = 0;  // not cut short by its end: the check stopped
        break;
      }
      // Every line of such a file would be a finding, and none the one to
      // mend.
      if (file.utf16) {
        check.findings.push_back({quote_file_name, 1, std::string(utf16_advice)});
        break;
      }
      // lines_read counts the lines before this one, so the first gets 1. It is taken in a
      // statement of its own because the order in which a call's arguments are evaluated is
      // unspecified.
      const long line_number = file.lines_read + 1;
      check_quote_line(check, line_number, read_line(file));
    }
  } catch (const Failure& failure) {
    // What was found before the failure is kept, and the failure joins it under the number of the
    // line that was being read.
    check.findings.push_back({quote_file_name, file.lines_read + 1,
                              failure.reason + ": every run that reads this far ends in the error trap"});
    // The reading stopped, not the data, so finish_quote_check must not call the open entry cut
    // short.
    check.quote_lines_left = 0;
  }
  close_file(file);
  finish_quote_check(check);
  // Findings of the whole file (line 0) come after those of single lines.
  const auto order = [](const Finding& finding) {
    return finding.line == 0 ? std::numeric_limits<long>::max() : finding.line;
  };
  // Sorting is needed because an entry cut short is added at the end but bears the number of its
  // key line. Being stable, it keeps findings of one line in the order they were made.
  std::stable_sort(check.findings.begin(), check.findings.end(),
                   [&](const Finding& a, const Finding& b) { return order(a) < order(b); });
  return check;
}

}  // namespace

std::vector<Finding> check_board(const std::string& config_path, const std::string& quote_path, int code_page) {
  Config config;
  try {
    config = read_config(config_path);
  } catch (Failure& failure) {
    // UTF-16 is asked about first, because its line ends would also pass for bare LFs: in 0D 00 0A
    // 00 a zero byte stands between the CR and the LF.
    if (starts_as_utf16_file(config_path)) {
      failure.reason += " (" + std::string(utf16_advice) + ")";
    } else if (has_bare_lf(config_path)) {
      failure.reason += " (its lines end in LF alone; they must end in CR LF)";
    }
    // Throws on the same object, which was caught by reference, so the hint added to its reason
    // reaches the caller.
    throw;
  }
  std::vector<Finding> findings = check_config_values(config);
  // A UTF-16 file may still have been read without a Failure, and then this finding is the only
  // sign of it.
  if (starts_as_utf16_file(config_path)) findings.push_back({config_file_name, 1, std::string(utf16_advice)});
  check_screen_path(config.mono_path, 3, "MONO", findings);
  check_screen_path(config.ansi_path, 4, "ANSI", findings);
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  QuoteFileCheck check = check_quote_file(quote_path, config.quote_count, code_page);
  findings.insert(findings.end(), check.findings.begin(), check.findings.end());
  return findings;
}

int run_check_command(int argc, char** argv) {
  Arguments arguments;
  if (const int status = parse(argc, argv, arguments)) return status;
  try {
    // Help goes before the version and before the code page is looked at, so "--help --codepage x"
    // still prints the help. Both are written inside the try block, so a Failure from the output
    // gives status 2.
    if (arguments.help) {
      write_output(usage);
      return 0;
    }
    if (arguments.version) {
      write_output("quoxel-check " QUOXEL_VERSION "\n");
      return 0;
    }
    const std::optional<int> code_page = code_page_number(arguments.code_page);
    if (!code_page) {
      return usage_error("--codepage takes a code page's number, not " + message_quote(arguments.code_page));
    }
    const int page = board_code_page(*code_page).number;
    // From here on "." and the two file names mean the board's folder, and screen paths are judged
    // from it too.
    if (arguments.folder) enter_folder(*arguments.folder);
    std::vector<Finding> findings;
    // Reported, not undone: a check writes nothing, and may be run by an
    // account that could not. Reported also when the files cannot be
    // read, which a half-finished import may be why.
    if (const std::string notice = journal_notice(board_journal_state("."), arguments.folder ? *arguments.folder : "");
        !notice.empty()) {
      // Not marked as a note, so a journal notice alone makes the exit status 1.
      findings.push_back({journal_name, 0, notice});
    }
    try {
      for (Finding& finding : check_board(config_file_name, quote_file_name, page)) {
        findings.push_back(std::move(finding));
      }
    } catch (const Failure&) {
      // check_board gives its findings only when it returns, so after a throw the list holds the
      // journal notice or nothing. The notice is printed before the Failure goes on to the outer
      // handler.
      if (!findings.empty()) write_output(format_finding(findings.front()) + "\n");
      throw;
    }
    std::string out;
    long faults = 0;
    long notes = 0;
    for (const Finding& finding : findings) {
      out += format_finding(finding) + "\n";
      // The conditional picks which of the two counters is raised; the exit status looks at faults
      // alone.
      ++(finding.note ? notes : faults);
    }
    // No faults and two notes read "quoxel-check: no findings, 2 notes"; one fault and no notes
    // read "quoxel-check: 1 finding".
    out += "quoxel-check: " + (faults == 0 ? std::string("no") : std::to_string(faults)) +
           (faults == 1 ? " finding" : " findings") +
           (notes == 0 ? "" : ", " + std::to_string(notes) + (notes == 1 ? " note" : " notes")) + "\n";
    write_output(out);
    return faults == 0 ? 0 : 1;
  } catch (const Failure& failure) {
    say(describe(failure));
    return 2;
  }
}

}  // namespace quoxel
