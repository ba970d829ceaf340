// SPDX-License-Identifier: MIT
// quoxel-import.exe end to end under wine (scripts/test-windows starts the
// wine session), against the Linux build of the same source: the same
// UTF-8 files imported into two boards give the same quoxel.dat and
// quoxel.cfg byte for byte, the same exit status and the same report; and
// a failure at any step, also between the two renames, leaves both files
// byte for byte as they were.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "pty_session.h"
#include "test_support.h"
#include "wine_session.h"

namespace quoxel {
namespace {

using testing::RunResult;
using testing::ScratchDir;

using testing::read_file;
using testing::same_bytes;
using testing::write_file;

// The names in a board's folder, but for the folder's lock file, which a
// Windows import leaves (hidden) once it has taken the lock.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names = testing::names_in(folder);
  std::erase(names, ".quoxel-lock");
  return names;
}

const std::string windows_build = QUOXEL_WINDOWS_BUILD;
const std::string import_exe = windows_build + "/quoxel-import.exe";
const std::string probe_exe = windows_build + "/console_probe.exe";

std::vector<std::string> wine_env() { return testing::wine_session_env(); }

std::vector<std::string> plain_env() { return {"PATH=/usr/bin:/bin", "LC_ALL=C"}; }

std::string without_cr(const std::string& text) {
  std::string out;
  for (char byte : text) {
    if (byte != '\r') out += byte;
  }
  return out;
}

// Sayings as people keep them, in UTF-8: typographic punctuation that the
// fold table makes plain, letters 437 has (é, ü), ones it lacks (☺, and œ,
// which a best fit would give as o), a
// Cyrillic file for 866, and sources in other encodings.
const char* const fortune_text =
    "It\xE2\x80\x99s \xE2\x80\x9C" "fine\xE2\x80\x9D \xE2\x80\x94 really\xE2\x80\xA6 caf\xC3\xA9 \xC3\xBC" "ber alles\n"
    "-- Somebody\n"
    "%\n"
    "A \xE2\x98\xBA face has no place in 437\n"
    "%\n"
    "Wait \xE2\x80\x93 for it \xE2\x80\x98here\xE2\x80\x99\n"
    "%\n"
    "Plain words, plainly said.\n"
    "%\n"
    "The \xC5\x93uvre of a lifetime\n"
    "%\n";
const char* const cyrillic_text =
    "\xD0\xA2\xD0\xB8\xD1\x88\xD0\xB5 \xD0\xB5\xD0\xB4\xD0\xB5\xD1\x88\xD1\x8C \xE2\x80\x94 "
    "\xD0\xB4\xD0\xB0\xD0\xBB\xD1\x8C\xD1\x88\xD0\xB5 \xD0\xB1\xD1\x83\xD0\xB4\xD0\xB5\xD1\x88\xD1\x8C\n"
    "\xD0\x95\xD1\x89\xD1\x91 \xD0\xBE\xD0\xB4\xD0\xBD\xD0\xB0\xE2\x80\xA6\n"
    "caf\xC3\xA9 has no form in 866\n";
const char* const paragraph_text =
    "A long saying that runs on\nover two lines of its file\nand needs both quote lines.\n\n"
    "\xE2\x80\x9CShort.\xE2\x80\x9D\n\n";

// A board with its files and the inputs. With linked, quoxel.dat has a
// second name, and so is written in place.
struct Board {
  ScratchDir dir;
  explicit Board(const std::string& config, const std::string& quotes, bool linked = false) {
    write_file(dir.file("quoxel.cfg"), config);
    if (!quotes.empty()) write_file(dir.file("quoxel.dat"), quotes);
    if (linked) std::filesystem::create_hard_link(dir.file("quoxel.dat"), dir.file("linked.dat"));
    write_file(dir.file("fortune.txt"), fortune_text);
    write_file(dir.file("cyrillic.txt"), cyrillic_text);
    write_file(dir.file("paragraphs.txt"), paragraph_text);
    write_file(dir.file("latin1.txt"), "caf\xE9 \xFC" "ber\n");
    write_file(dir.file("windows-1252.txt"), "caf\xE9 \x93quoted\x94\nun\x81" "assigned\n");
    write_file(dir.file("koi8.txt"), "\xEB\xCF\xD4 \xE9 \xD0\xC5\xD3\n");
    write_file(dir.file("cp437.txt"), "\x82t\x82 \xC9\xCD\xBB\n");
    std::filesystem::create_directory(dir.file("Sayings \xC3\xA9"));
    write_file(dir.file("Sayings \xC3\xA9/b.txt"), "Second file, first saying\n%\n");
    write_file(dir.file("Sayings \xC3\xA9/a.txt"), fortune_text);
    write_file(dir.file("Sayings \xC3\xA9/a.txt.dat"), "not an index, and skipped as one");
  }
};

std::string example(const char* name) { return read_file(std::string(QUOXEL_EXAMPLES) + "/" + name); }

std::string config_with_count(const std::string& count) {
  return "Cedar Hollow Exchange\r\nspare\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n" + count + "\r\n";
}

struct SameCase {
  const char* name;
  std::vector<std::string> args;
  bool existing_quotes;  // the example's quoxel.dat is there first
  bool same_report;      // the report names no file in a folder (whose separator differs)
  bool linked_quotes = false;  // quoxel.dat has a second name: written in place
};

class WineImport : public ::testing::TestWithParam<SameCase> {};

void PrintTo(const SameCase& c, std::ostream* out) { *out << c.name; }

TEST_P(WineImport, GivesTheLinuxBoardFilesByteForByte) {
  const SameCase& c = GetParam();
  const std::string quotes = c.existing_quotes ? example("quoxel.dat") : "";
  // A count of 1: an import without --count leaves no day without an entry.
  Board linux_board(config_with_count("1"), quotes, c.linked_quotes);
  Board windows_board(config_with_count("1"), quotes, c.linked_quotes);
  std::vector<std::string> linux_argv = {QUOXEL_IMPORT_BINARY};
  std::vector<std::string> windows_argv = {"wine", import_exe};
  linux_argv.insert(linux_argv.end(), c.args.begin(), c.args.end());
  windows_argv.insert(windows_argv.end(), c.args.begin(), c.args.end());
  const RunResult on_linux = testing::run_program(linux_argv, linux_board.dir.path, plain_env());
  const RunResult on_windows = testing::run_program(windows_argv, windows_board.dir.path, wine_env());

  EXPECT_EQ(on_windows.exit_status, on_linux.exit_status) << on_windows.err;
  EXPECT_TRUE(same_bytes(on_linux.out, without_cr(on_windows.out)));
  if (c.same_report) {
    EXPECT_TRUE(same_bytes(on_linux.err, without_cr(on_windows.err)));
  }
  for (const char* file : {"quoxel.dat", "quoxel.cfg"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(std::filesystem::exists(windows_board.dir.file(file)),
              std::filesystem::exists(linux_board.dir.file(file)));
    if (std::filesystem::exists(linux_board.dir.file(file))) {
      EXPECT_TRUE(same_bytes(read_file(linux_board.dir.file(file)), read_file(windows_board.dir.file(file))));
    }
  }
  EXPECT_EQ(names_in(windows_board.dir.path), names_in(linux_board.dir.path));
  if (c.linked_quotes) {
    EXPECT_TRUE(same_bytes(read_file(windows_board.dir.file("quoxel.dat")),
                           read_file(windows_board.dir.file("linked.dat"))));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineImport,
    ::testing::Values(
        SameCase{"fortune_file_into_437_with_the_count", {"--count", "fortune.txt"}, false, true},
        SameCase{"cyrillic_into_866_with_the_count", {"--codepage", "866", "--count", "cyrillic.txt"}, false, true},
        SameCase{"appended_to_the_example_with_the_count", {"--append", "--count", "fortune.txt"}, true, true},
        SameCase{"hard_linked_quote_file_appended_in_place", {"--append", "--count", "fortune.txt"}, true, true, true},
        SameCase{"hard_linked_quote_file_rewritten_in_place", {"--count", "fortune.txt"}, true, true, true},
        SameCase{"paragraphs_in_a_narrow_box", {"--paragraphs", "--width", "30", "paragraphs.txt"}, false, true},
        SameCase{"latin1_source", {"--from", "ISO-8859-1", "latin1.txt"}, false, true},
        SameCase{"windows1252_source_with_an_unassigned_byte", {"--from", "windows-1252", "windows-1252.txt"}, false,
                 true},
        SameCase{"koi8r_source_into_866", {"--codepage", "866", "--from", "KOI8-R", "koi8.txt"}, false, true},
        SameCase{"code_page_437_source", {"--from-cp437", "cp437.txt"}, false, true},
        SameCase{"a_folder_named_with_e_acute", {"--count", "Sayings \xC3\xA9"}, false, false},
        SameCase{"dry_run", {"--dry-run", "--append", "--count", "fortune.txt"}, true, true},
        SameCase{"not_utf8_without_from", {"latin1.txt"}, false, true},
        SameCase{"a_missing_file", {"missing.txt"}, true, false}),
    [](const ::testing::TestParamInfo<SameCase>& info) { return std::string(info.param.name); });

// Standard input, as a pipe.
TEST(WineImport, StandardInputGivesTheLinuxQuoteFile) {
  Board linux_board(config_with_count("1"), "");
  Board windows_board(config_with_count("1"), "");
  const RunResult on_linux = testing::run_program(
      {"/bin/sh", "-c", std::string(QUOXEL_IMPORT_BINARY) + " - <fortune.txt"}, linux_board.dir.path, plain_env());
  const RunResult on_windows = testing::run_program({"/bin/sh", "-c", "wine '" + import_exe + "' - <fortune.txt"},
                                                    windows_board.dir.path, wine_env());
  EXPECT_EQ(on_linux.exit_status, 0) << on_linux.err;
  EXPECT_EQ(on_windows.exit_status, 0) << on_windows.err;
  EXPECT_TRUE(
      same_bytes(read_file(linux_board.dir.file("quoxel.dat")), read_file(windows_board.dir.file("quoxel.dat"))));
}

// The exit status that the probe reports for the program it ran.
unsigned long probe_exit(const std::string& report) {
  const std::string text = read_file(report);
  const std::size_t at = text.find("exit ");
  return at == std::string::npos ? 0xFFFFFFFFUL : std::stoul(text.substr(at + 5), nullptr, 16);
}

struct FailureCase {
  const char* name;
  std::string config;     // quoxel.cfg before
  bool existing_quotes;   // the example's quoxel.dat is there before
  std::vector<std::string> args;
  std::string hold;       // a file another process holds open, sharing only its reading
  bool read_only_config;
  const char* reason;     // in the report
  bool linked_quotes = false;  // quoxel.dat has a second name: written in place
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class WineImportFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WineImportFailure, LeavesBothFilesByteForByte) {
  const FailureCase& c = GetParam();
  Board board(c.config, c.existing_quotes ? example("quoxel.dat") : "", c.linked_quotes);
  const std::vector<std::string> before = names_in(board.dir.path);
  if (c.read_only_config) {
    ASSERT_EQ(::chmod(board.dir.file("quoxel.cfg").c_str(), 0444), 0);
  }
  std::vector<std::string> argv = {"wine"};
  if (!c.hold.empty()) argv.insert(argv.end(), {probe_exe, "probe-report.txt", "--hold", c.hold, "--"});
  argv.push_back(import_exe);
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const RunResult run = testing::run_program(argv, board.dir.path, wine_env());
  const unsigned long status =
      c.hold.empty() ? static_cast<unsigned long>(run.exit_status) : probe_exit(board.dir.file("probe-report.txt"));
  EXPECT_EQ(status, 2u) << run.err;
  EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  EXPECT_TRUE(same_bytes(c.config, read_file(board.dir.file("quoxel.cfg"))));
  if (c.existing_quotes) {
    EXPECT_TRUE(same_bytes(example("quoxel.dat"), read_file(board.dir.file("quoxel.dat"))));
    if (c.linked_quotes) {
      EXPECT_TRUE(same_bytes(example("quoxel.dat"), read_file(board.dir.file("linked.dat"))));
    }
  } else {
    EXPECT_FALSE(std::filesystem::exists(board.dir.file("quoxel.dat")));
  }
  std::vector<std::string> after = names_in(board.dir.path);
  std::erase(after, "probe-report.txt");
  EXPECT_EQ(after, before) << "no temporary file or kept copy is left";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineImportFailure,
    ::testing::Values(
        FailureCase{"read_only_config", config_with_count("111"), true, {"--count", "fortune.txt"}, "", true,
                    "cannot open quoxel.cfg for writing"},
        // The count grows: quoxel.dat goes first, and is given back when
        // quoxel.cfg cannot be replaced.
        FailureCase{"config_held_after_the_quotes_went_in", config_with_count("1"), true,
                    {"--append", "--count", "fortune.txt"}, "quoxel.cfg", false, "cannot replace quoxel.cfg"},
        // Written in place: its old bytes are put back, from where the
        // new ones part from them (an append) or all of them.
        FailureCase{"config_held_after_an_append_in_place", config_with_count("1"), true,
                    {"--append", "--count", "fortune.txt"}, "quoxel.cfg", false, "cannot replace quoxel.cfg", true},
        FailureCase{"config_held_after_a_rewrite_in_place", config_with_count("1"), true, {"--count", "fortune.txt"},
                    "quoxel.cfg", false, "cannot replace quoxel.cfg", true},
        FailureCase{"config_held_after_a_new_quote_file", config_with_count("1"), false, {"--count", "fortune.txt"},
                    "quoxel.cfg", false, "cannot replace quoxel.cfg"},
        // The count shrinks: quoxel.cfg goes first, and is given back.
        FailureCase{"quotes_held_after_the_config_went_in", config_with_count("500"), true,
                    {"--count", "fortune.txt"}, "quoxel.dat", false, "cannot replace quoxel.dat"},
        FailureCase{"transliteration_refused", config_with_count("111"), true, {"--translit", "fortune.txt"}, "",
                    false, "best fit"},
        FailureCase{"unknown_encoding", config_with_count("111"), true, {"--from", "latin1", "fortune.txt"}, "",
                    false, "not an encoding known here"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Ctrl-C on the console while quoxel.dat is in place and quoxel.cfg waits
// for a process that holds it: the commit runs to its end, and its failure
// gives quoxel.dat back, rather than a run cut off between the two.
TEST(WineImportFailure, CtrlCBetweenTheTwoFilesWaitsForTheUndo) {
  Board board(config_with_count("1"), example("quoxel.dat"));
  const std::vector<std::string> before = names_in(board.dir.path);
  const testing::PtyResult run = testing::run_in_pty(
      {{"wine", probe_exe, "probe-report.txt", "--hold", "quoxel.cfg", "--ctrl-c-at", "1500", "--", import_exe,
        "--append", "--count", "fortune.txt"},
       board.dir.path,
       wine_env(),
       "",
       {}});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  // Wine's console draws the report cell by cell: the status tells. The
  // Ctrl-C waited for the undo, then ended the run as a Ctrl-C ends one.
  EXPECT_EQ(probe_exit(board.dir.file("probe-report.txt")), 0xC000013AUL);
  EXPECT_TRUE(same_bytes(config_with_count("1"), read_file(board.dir.file("quoxel.cfg"))));
  EXPECT_TRUE(same_bytes(example("quoxel.dat"), read_file(board.dir.file("quoxel.dat"))));
  std::vector<std::string> after = names_in(board.dir.path);
  std::erase(after, "probe-report.txt");
  EXPECT_EQ(after, before);
}

// A Ctrl-C that lands while the files go in (once the journal shows; the
// second file is held until half a second later) waits for the commit:
// the board is the new pair, whole, and the run still ends as Ctrl-C ends
// one, never with 0.
TEST(WineImportFailure, CtrlCDuringTheCommitEndsWithItsStatusAfterIt) {
  Board board(config_with_count("1"), example("quoxel.dat"));
  Board expected(config_with_count("1"), example("quoxel.dat"));
  const RunResult clean = testing::run_program({"wine", import_exe, "--append", "--count", "fortune.txt"},
                                               expected.dir.path, wine_env());
  ASSERT_EQ(clean.exit_status, 0) << clean.err;
  const testing::PtyResult run = testing::run_in_pty(
      {{"wine", probe_exe, "probe-report.txt", "--hold", "quoxel.cfg", "--ctrl-c-when", ".quoxel-journal", "--",
        import_exe, "--append", "--count", "fortune.txt"},
       board.dir.path,
       wine_env(),
       "",
       {}});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(probe_exit(board.dir.file("probe-report.txt")), 0xC000013AUL);
  EXPECT_TRUE(same_bytes(read_file(expected.dir.file("quoxel.cfg")), read_file(board.dir.file("quoxel.cfg"))));
  EXPECT_TRUE(same_bytes(read_file(expected.dir.file("quoxel.dat")), read_file(board.dir.file("quoxel.dat"))));
  std::vector<std::string> after = names_in(board.dir.path);
  std::erase(after, "probe-report.txt");
  EXPECT_EQ(after, names_in(expected.dir.path));
}

// A journal that is not this board's own is outside input: one that others
// may write (its DACL, which wine keeps as mode bits, lets everyone), a
// folder. The import carries out neither: it changes nothing, exits 2 and
// names the file and what is wrong with it; the journal stays where it is.
// (A symbolic link is not among them: wine follows a Linux link whatever
// the flags of the open, where Windows opens a reparse point as itself.)
TEST(WineJournal, OneNotThisBoardsOwnIsLeftAloneAndNamed) {
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"writable by others", "accounts other than its owner may write it"},
      {"a folder", "it is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(config_with_count("1"), example("quoxel.dat"));
    const std::string journal = board.dir.file(".quoxel-journal");
    const std::string planted = "quoxel journal 2 planted by someone else\n";
    if (std::string(c.name) == "writable by others") {
      write_file(journal, planted);
      ASSERT_EQ(::chmod(journal.c_str(), 0666), 0);
    } else {
      std::filesystem::create_directory(journal);
    }
    const RunResult run =
        testing::run_program({"wine", import_exe, "--append", "--count", "fortune.txt"}, board.dir.path, wine_env());
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_NE(run.err.find(".quoxel-journal"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_TRUE(same_bytes(config_with_count("1"), read_file(board.dir.file("quoxel.cfg"))));
    EXPECT_TRUE(same_bytes(example("quoxel.dat"), read_file(board.dir.file("quoxel.dat"))));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(journal)));
  }
}

// The temporary folder of the wine session's account, as a Linux path.
std::string wine_temporary_folder() {
  const char* prefix = std::getenv("WINEPREFIX");
  const struct passwd* account = ::getpwuid(::geteuid());
  if (!prefix || !account) return "";
  const std::string home = std::string(prefix) + "/drive_c/users/" + account->pw_name;
  for (const char* under : {"/Temp", "/AppData/Local/Temp"}) {
    if (std::filesystem::is_directory(home + under)) return home + under;
  }
  return "";
}

// Earlier releases left an empty qxiNNNN.tmp in %TEMP% when an import was
// killed: the next import removes this account's empty ones, and leaves a
// file of that name with bytes in it (not one of those) alone.
TEST(WineImport, RemovesTheEmptyScratchFilesOfKilledImports) {
  const std::string temporary = wine_temporary_folder();
  if (temporary.empty()) GTEST_SKIP() << "the wine session's temporary folder is not where wine 8 puts it";
  Board board(config_with_count("1"), example("quoxel.dat"));
  const std::string empty = temporary + "/qxi4F2A.tmp";
  const std::string kept = temporary + "/qxi4F2B.tmp";
  write_file(empty, "");
  write_file(kept, "someone's bytes");
  const RunResult run =
      testing::run_program({"wine", import_exe, "--append", "--count", "fortune.txt"}, board.dir.path, wine_env());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(empty));
  EXPECT_TRUE(std::filesystem::exists(kept));
  std::filesystem::remove(kept);
  std::filesystem::remove(empty);
}

}  // namespace
}  // namespace quoxel
