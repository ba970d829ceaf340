// SPDX-License-Identifier: MIT
// A companion's command line as getopt_long reads it, the GNU way: long
// options as --name=value or --name value, any unique abbreviation of a long
// name, short options bundled (-Cdir, -C dir), options and operands in any
// order, "--" ending the options and "-" an operand. Every companion reads
// its words with this, so that they all take the same forms and answer a
// wrong word the same way.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quoxel {

struct KnownOption {
  int id;                           // the command's own code for the option
  char short_name = 0;              // 0: none
  const char* long_name = nullptr;  // without "--"; nullptr: none
  bool takes_value = false;
  bool once = false;                // a second one is refused, not taken over the first
};

struct TakenOption {
  int id;
  std::string value;  // empty for an option that takes none
};

struct CommandLine {
  std::vector<TakenOption> options;   // in the order given
  std::vector<std::string> operands;  // in the order given
  std::string error;                  // empty when the words are fine; else what is wrong with them
};

// Reads argv[1..argc-1] by the known options with getopt_long (which may reorder argv).
// Never writes anything: a wrong word (unknown, ambiguous, missing its
// value, given a value it does not take, repeated when once) comes back as
// error, one line without the program's name.
CommandLine parse_command_line(int argc, char** argv, std::span<const KnownOption> known);

// The line that follows every usage error: "Try 'quoxel-import --help'."
std::string help_hint(std::string_view program);

}  // namespace quoxel
