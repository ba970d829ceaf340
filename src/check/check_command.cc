// SPDX-License-Identifier: MIT
#include "check/check_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "check/board_check.h"
#include "input/config.h"
#include "input/failure.h"
#include "input/file_replacement.h"
#include "input/quote_pick.h"
#include "input/text_file.h"
#include "version.h"

namespace quoxel {
namespace {

constexpr const char* usage =
    "Usage: quoxel-check [-C DIR]\n"
    "Checks quoxel.cfg and quoxel.dat in the current directory (or DIR) for\n"
    "faults that a run shows only on the day they matter. Prints each finding\n"
    "as file:line: message, then a summary.\n"
    "Exit status: 0 no findings, 1 findings, 2 the files could not be read.\n";

void print(const std::string& line) { std::fputs((line + "\n").c_str(), stdout); }

int cannot_read(const std::string& what) {
  std::fputs(("quoxel-check: " + what + "\n").c_str(), stderr);
  return 2;
}

// Whether the file holds an LF that no CR comes before.
bool has_bare_lf(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  int before = 0;
  bool found = false;
  for (int c; !found && (c = std::fgetc(file)) != EOF; before = c) found = c == '\n' && before != '\r';
  std::fclose(file);
  return found;
}

// The folder that a screen path names its file in, and whether it is there
// and writable.
void check_screen_path(const std::string& path, long line, const char* which, std::vector<Finding>& findings) {
  if (path.empty()) {
    findings.push_back({config_file_name, line, std::string("the ") + which + " screen path is empty"});
    return;
  }
  const std::string folder = directory_of(path);
  if (::access(folder.c_str(), F_OK) != 0) {
    findings.push_back({config_file_name, line, std::string("the ") + which + " screen's folder " +
                                                    message_quote(folder) + " does not exist"});
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0 && ::access(path.c_str(), W_OK) != 0) {
    findings.push_back({config_file_name, line, std::string("the ") + which + " screen's folder " +
                                                    message_quote(folder) + " is not writable"});
  }
}

}  // namespace

int run_check_command(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (arg == "--version") {
      print("quoxel-check " QUOXEL_VERSION);
      return 0;
    }
    if (arg == "-C" && i + 1 < argc) {
      if (::chdir(argv[++i]) != 0) return cannot_read("cannot enter " + message_quote(argv[i]));
      continue;
    }
    std::fputs(usage, stderr);
    return 2;
  }

  Config config;
  try {
    config = read_config();
  } catch (const Failure& failure) {
    std::string hint;
    if (has_bare_lf(config_file_name)) hint = " (its lines end in LF alone; they must end in CR LF)";
    return cannot_read(describe(failure) + hint);
  }
  std::vector<Finding> findings = check_config_values(config);
  check_screen_path(config.mono_path, 3, "MONO", findings);
  check_screen_path(config.ansi_path, 4, "ANSI", findings);

  QuoteFileCheck check = start_quote_check(config.quote_count);
  try {
    TextFile file = open_for_reading(quote_file_name);
    try {
      while (!at_end(file)) {
        const long line_number = file.lines_read + 1;
        check_quote_line(check, line_number, read_line(file));
      }
    } catch (const Failure& failure) {
      check.findings.push_back({quote_file_name, file.lines_read + 1,
                                failure.reason + ": every run that reads this far ends in the error trap"});
    }
    close_file(file);
  } catch (const Failure& failure) {
    return cannot_read(describe(failure));
  }
  finish_quote_check(check);
  // Findings of the whole file (line 0) come after those of single lines.
  const auto order = [](const Finding& finding) {
    return finding.line == 0 ? std::numeric_limits<long>::max() : finding.line;
  };
  std::stable_sort(check.findings.begin(), check.findings.end(),
                   [&](const Finding& a, const Finding& b) { return order(a) < order(b); });
  findings.insert(findings.end(), check.findings.begin(), check.findings.end());

  for (const Finding& finding : findings) print(format_finding(finding));
  if (findings.empty()) {
    print("quoxel-check: no findings");
    return 0;
  }
  print("quoxel-check: " + std::to_string(findings.size()) + (findings.size() == 1 ? " finding" : " findings"));
  return 1;
}

}  // namespace quoxel
