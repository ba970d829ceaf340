// SPDX-License-Identifier: MIT
// The companions' command lines as a user types them, on the built
// programs: every form getopt_long reads, the same answer to a wrong word,
// and -C's folder as the place where a relative file is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"
#include "version.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::write_file;

const std::string board_config = "Cedar\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n";
const std::string board_quotes = "1:\r\nA saying\r\nline two\r\n";

// "Ørsted" in UTF-8: code page 850 has the letter (0x9D), 437 has not, so
// an import shows whether --codepage's value was taken.
const std::string orsted = "\xC3\x98rsted";
const std::string orsted_850 = "1:\r\n\x9Drsted\r\n\r\n";

struct Form {
  const char* name;
  const char* program;
  std::vector<std::string> args;  // "BOARD" stands for the board's folder
  int exit_status;
  std::string quotes;  // what quoxel.dat holds afterwards; empty: as it was
  std::string out;     // the start of standard output
  std::string err;     // standard error exactly; "*": anything
};

std::vector<std::string> with_board(const std::vector<std::string>& args, const std::string& board) {
  std::vector<std::string> out;
  for (const std::string& arg : args) {
    std::string word = arg;
    if (const std::size_t at = word.find("BOARD"); at != std::string::npos) word.replace(at, 5, board);
    out.push_back(word);
  }
  return out;
}

TEST(CommandLine, EveryCompanionTakesTheFormsGetoptReads) {
  const std::string hint_import = "Try 'quoxel-import --help'.\n";
  const Form forms[] = {
      {"--opt=value", QUOXEL_IMPORT_BINARY, {"--codepage=850", "in.txt"}, 0, orsted_850, "", "*"},
      {"--opt value", QUOXEL_IMPORT_BINARY, {"--codepage", "850", "in.txt"}, 0, orsted_850, "", "*"},
      {"an abbreviation", QUOXEL_IMPORT_BINARY, {"--codep=850", "in.txt"}, 0, orsted_850, "", "*"},
      {"options after the file", QUOXEL_IMPORT_BINARY, {"in.txt", "--codepage", "850"}, 0, orsted_850, "", "*"},
      {"a file named -x after --", QUOXEL_IMPORT_BINARY, {"--codepage=850", "--", "-x"}, 0, orsted_850, "", "*"},
      {"-x without -- is an option", QUOXEL_IMPORT_BINARY, {"-x"}, 2, "", "",
       "quoxel-import: unknown option '-x'\n" + hint_import},
      {"an ambiguous abbreviation", QUOXEL_IMPORT_BINARY, {"--co", "850", "in.txt"}, 2, "", "",
       "quoxel-import: option '--co' is ambiguous: it could be --codepage, --count\n" + hint_import},
      {"a missing value", QUOXEL_IMPORT_BINARY, {"in.txt", "--width"}, 2, "", "",
       "quoxel-import: option --width needs a value\n" + hint_import},
      {"a value to an option that takes none", QUOXEL_IMPORT_BINARY, {"--append=yes", "in.txt"}, 2, "", "",
       "quoxel-import: option --append takes no value\n" + hint_import},
      {"-Cdir", QUOXEL_CHECK_BINARY, {"-CBOARD"}, 0, "", "quoxel-check: no findings\n", ""},
      {"-C dir", QUOXEL_CHECK_BINARY, {"-C", "BOARD"}, 0, "", "quoxel-check: no findings\n", ""},
      {"--opt=value to check", QUOXEL_CHECK_BINARY, {"--codepage=850", "-C", "BOARD"}, 0, "",
       "quoxel-check: no findings\n", ""},
      {"a bundle of flags", QUOXEL_CHECK_BINARY, {"-Vh"}, 0, "", "Usage: quoxel-check ", ""},
      {"an abbreviation to check", QUOXEL_CHECK_BINARY, {"--vers"}, 0, "", "quoxel-check " QUOXEL_VERSION "\n", ""},
      {"a missing value to check", QUOXEL_CHECK_BINARY, {"-C"}, 2, "", "",
       "quoxel-check: option -C needs a value\nTry 'quoxel-check --help'.\n"},
      {"an unknown option to check", QUOXEL_CHECK_BINARY, {"--frob"}, 2, "", "",
       "quoxel-check: unknown option '--frob'\nTry 'quoxel-check --help'.\n"},
      {"a file named -x after -- to view", QUOXEL_VIEW_BINARY, {"--", "-x"}, 0, "", "SCREEN\n", ""},
      {"an abbreviation to view", QUOXEL_VIEW_BINARY, {"--code=850", "--", "-x"}, 0, "", "SCREEN\n", ""},
      {"a missing value to view", QUOXEL_VIEW_BINARY, {"--board", "--quote"}, 2, "", "",
       "quoxel-view: option --quote needs a value\nTry 'quoxel-view --help'.\n"},
      {"an unknown option to view", QUOXEL_VIEW_BINARY, {"--frob", "x"}, 2, "", "",
       "quoxel-view: unknown option '--frob'\nTry 'quoxel-view --help'.\n"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    ScratchDir dir;
    write_file(dir.file("quoxel.cfg"), board_config);
    write_file(dir.file("quoxel.dat"), board_quotes);
    write_file(dir.file("in.txt"), orsted + "\n");
    write_file(dir.file("-x"), form.program == std::string(QUOXEL_VIEW_BINARY) ? "SCREEN" : orsted + "\n");
    std::vector<std::string> argv = {form.program};
    for (const std::string& arg : with_board(form.args, dir.path)) argv.push_back(arg);
    const testing::RunResult run = testing::run_program(argv, dir.path, {});
    EXPECT_EQ(run.exit_status, form.exit_status) << run.err;
    EXPECT_TRUE(run.out.starts_with(form.out)) << testing::visible(run.out);
    if (form.err != "*") {
      EXPECT_EQ(run.err, form.err);
    }
    EXPECT_EQ(read_file(dir.file("quoxel.dat")), form.quotes.empty() ? board_quotes : form.quotes);
  }
}

// A file named - is standard input, to the importer and the viewer alike.
TEST(CommandLine, AFileNamedDashIsStandardInput) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), board_config);
  write_file(dir.file("in.txt"), orsted + "\n");
  write_file(dir.file("screen"), "SCREEN");
  const std::string from_file = "exec \"$0\" \"$@\" <\"$QUOXEL_INPUT\"";
  const testing::RunResult imported = testing::run_program(
      {"sh", "-c", from_file, QUOXEL_IMPORT_BINARY, "--codepage", "850", "-"}, dir.path,
      {"QUOXEL_INPUT=" + dir.file("in.txt")});
  EXPECT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_EQ(read_file(dir.file("quoxel.dat")), orsted_850);
  const testing::RunResult viewed =
      testing::run_program({"sh", "-c", from_file, QUOXEL_VIEW_BINARY, "-"}, dir.path,
                           {"QUOXEL_INPUT=" + dir.file("screen")});
  EXPECT_EQ(viewed.exit_status, 0) << viewed.err;
  EXPECT_EQ(viewed.out, "SCREEN\n");
}

// As git -C does: the folder is entered first, and a relative FILE is read
// inside it, not where the command was typed. When it is not there, the
// message names the folder where it was looked for.
TEST(CommandLine, ImportReadsARelativeFileInsideTheBoardFolder) {
  ScratchDir board;
  ScratchDir elsewhere;
  write_file(board.file("quoxel.cfg"), board_config);
  write_file(board.file("in.txt"), "Inside the board.\n");
  write_file(elsewhere.file("in.txt"), "Where the command was typed.\n");
  const testing::RunResult run =
      testing::run_program({QUOXEL_IMPORT_BINARY, "-C", board.path, "in.txt"}, elsewhere.path, {});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(read_file(board.file("quoxel.dat")), "1:\r\nInside the board.\r\n\r\n");

  const testing::RunResult missing =
      testing::run_program({QUOXEL_IMPORT_BINARY, "-C", board.path, "absent.txt"}, elsewhere.path, {});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.err, "quoxel-import: cannot open absent.txt for reading in the board's folder " + board.path +
                             ": No such file or directory\n");

  const testing::RunResult help = testing::run_program({QUOXEL_IMPORT_BINARY, "--help"}, "/", {});
  EXPECT_NE(help.out.find("With -C, a relative FILE is read inside DIR"), std::string::npos) << help.out;
}

// --help as getopt tools give it: one option a line, each with its words,
// and the exit status, a usage error's 2 among them.
TEST(CommandLine, HelpListsEachOptionAndTheExitStatus) {
  for (const char* program : {QUOXEL_CHECK_BINARY, QUOXEL_VIEW_BINARY, QUOXEL_IMPORT_BINARY}) {
    SCOPED_TRACE(program);
    const testing::RunResult help = testing::run_program({program, "--help"}, "/", {});
    ASSERT_EQ(help.exit_status, 0) << help.err;
    int options = 0;
    for (std::size_t at = 0; at < help.out.size();) {
      const std::size_t end = help.out.find('\n', at);
      const std::string line = help.out.substr(at, end - at);
      at = end + 1;
      if (!line.starts_with("  -")) continue;
      ++options;
      // "  -C DIR   what it does": the option's own words end at the gap.
      const std::size_t gap = line.find("  ", 2);
      const std::string forms = line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2);
      EXPECT_NE(gap, std::string::npos) << "no words for " << line;
      EXPECT_LE(std::count(forms.begin(), forms.end(), ','), 1) << "more than one option on " << line;
      EXPECT_EQ(forms.find(", --", forms.find("--")), std::string::npos) << "two long options on " << line;
    }
    EXPECT_GE(options, 3) << help.out;
    const std::size_t status = help.out.find("\nExit status: ");
    ASSERT_NE(status, std::string::npos) << help.out;
    std::string said = help.out.substr(status);
    std::replace(said.begin(), said.end(), '\n', ' ');
    EXPECT_NE(said.find(" 0 "), std::string::npos) << said;
    EXPECT_NE(said.find(" 2 "), std::string::npos) << said;
    EXPECT_NE(said.find("usage error"), std::string::npos) << said;
  }
}

// One board a run: a second -C is refused, not entered from the first
// (which would check DIR1/DIR2) nor taken over it (which would check DIR2
// alone and say nothing of DIR1).
TEST(CommandLine, CheckRefusesASecondFolder) {
  ScratchDir first;
  ScratchDir second;
  for (const ScratchDir* dir : {&first, &second}) {
    write_file(dir->file("quoxel.cfg"), board_config);
    write_file(dir->file("quoxel.dat"), board_quotes);
  }
  const testing::RunResult run =
      testing::run_program({QUOXEL_CHECK_BINARY, "-C", first.path, "-C", second.path}, "/", {});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quoxel-check: option -C may be given only once\nTry 'quoxel-check --help'.\n");
}

}  // namespace
}  // namespace quoxel
