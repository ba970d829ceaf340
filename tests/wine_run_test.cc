// SPDX-License-Identifier: MIT
// quoxel.exe end to end under wine (scripts/test-windows starts the wine
// session): the example board's screens against the native build's, the
// failures and the trap, the console read back cell by cell by a Windows
// helper on a pseudo-terminal, and replacements under real conditions. The
// clock library goes into the program's own wine process only, the server
// being up already; the fault library never goes into wine.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "expected_console.h"
#include "expected_screens.h"
#include "pty_session.h"
#include "test_support.h"
#include "version.h"
#include "wine_session.h"

namespace quoxel {
namespace {

using testing::RunResult;
using testing::ScratchDir;
using testing::names_in;
using testing::read_file;
using testing::same_bytes;
using testing::write_file;

const std::string windows_build = QUOXEL_WINDOWS_BUILD;
const std::string quoxel_exe = windows_build + "/quoxel.exe";
const std::string probe_exe = windows_build + "/console_probe.exe";
const std::string check_exe = windows_build + "/quoxel-check.exe";
const std::string view_exe = windows_build + "/quoxel-view.exe";
const std::string import_exe = windows_build + "/quoxel-import.exe";
const std::string task_exe = windows_build + "/quoxel-task.exe";

// STATUS_CONTROL_C_EXIT: how Windows ends a console program at Ctrl-C.
constexpr unsigned long control_c_exit = 0xC000013AUL;

std::vector<std::string> wine_env(bool frozen = true, const std::string& instant = "1995-03-05 12:00:00") {
  std::vector<std::string> env = testing::wine_session_env();
  env.push_back("TZ=UTC0");
  if (frozen) {
    env.insert(env.end(), {"FAKETIME=" + instant, "FAKETIME_DONT_FAKE_MONOTONIC=1", "NO_FAKE_STAT=1",
                           std::string("LD_PRELOAD=") + QUOXEL_FAKETIME_LIB});
  }
  return env;
}

RunResult run_exe(const ScratchDir& dir) { return testing::run_program({"wine", quoxel_exe}, dir.path, wine_env()); }

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char byte : text) {
    if (byte == '\n') out += '\r';
    out += byte;
  }
  return out;
}

void copy_example_board(const ScratchDir& dir) {
  for (const char* name : {"quoxel.cfg", "quoxel.dat"}) {
    write_file(dir.file(name), read_file(std::string(QUOXEL_EXAMPLES) + "/" + name));
  }
}

const char* const one_quote = "1:\r\nSlow water\r\nstill fills the well.\r\n";

std::string config_for(const std::string& mono, const std::string& ansi) {
  return "Cedar Hollow Exchange\r\nspare\r\n" + mono + "\r\n" + ansi + "\r\n1\r\n";
}

const testing::ScreenInputs slow_water{"Cedar Hollow Exchange", "March 05, 1995", "Slow water",
                                       "still fills the well."};

TEST(WineRun, ExampleBoardScreensMatchTheNativeBuild) {
  ScratchDir native;
  ScratchDir windows;
  copy_example_board(native);
  copy_example_board(windows);
  const RunResult native_run =
      testing::run_program(testing::quoxel_command(), native.path, testing::frozen_clock_env());
  const RunResult windows_run = run_exe(windows);
  ASSERT_EQ(native_run.exit_status, 0) << native_run.err;
  ASSERT_EQ(windows_run.exit_status, 0) << windows_run.err;
  for (const char* screen : {"QUOTES.ASC", "QUOTES.ANS"}) {
    SCOPED_TRACE(screen);
    EXPECT_TRUE(same_bytes(read_file(native.file(screen)), read_file(windows.file(screen))));
  }
  // Not on a console: the final picture as plain text, as Windows text.
  EXPECT_TRUE(same_bytes(with_crlf(native_run.out), windows_run.out));
  EXPECT_EQ(windows_run.err, "");
}

// The draw takes the time of day to the hundredth of a second: the same
// frozen instant gives the same quote on both systems, a fraction of a
// second included (579 ms is 57 hundredths, never 579 or 5.79 s). Among
// 2,000 quotes another seed would pick another one.
TEST(WineRun, SameInstantToTheHundredthDrawsTheSameQuote) {
  std::string quotes;
  for (int key = 1; key <= 2000; ++key) {
    quotes += std::to_string(key) + ":\r\nfirst line of " + std::to_string(key) + "\r\nsecond line\r\n";
  }
  const std::string config = "Cedar Hollow Exchange\r\nspare\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n2000\r\n";
  for (const char* instant : {"1995-03-05 12:00:00.57", "1995-03-05 12:00:00.579", "1996-02-29 23:59:59.99"}) {
    SCOPED_TRACE(instant);
    ScratchDir native;
    ScratchDir windows;
    for (const ScratchDir* dir : {&native, &windows}) {
      write_file(dir->file("quoxel.cfg"), config);
      write_file(dir->file("quoxel.dat"), quotes);
    }
    const RunResult native_run =
        testing::run_program(testing::quoxel_command(), native.path, testing::frozen_clock_env(instant));
    const RunResult windows_run = testing::run_program({"wine", quoxel_exe}, windows.path, wine_env(true, instant));
    ASSERT_EQ(native_run.exit_status, 0) << native_run.err;
    ASSERT_EQ(windows_run.exit_status, 0) << windows_run.err;
    EXPECT_TRUE(same_bytes(read_file(native.file("QUOTES.ASC")), read_file(windows.file("QUOTES.ASC"))));
  }
}

TEST(WineRun, WorkedExampleScreensFromTheDocumentedLayout) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), config_for("QUOTES.ASC", "QUOTES.ANS"));
  write_file(dir.file("quoxel.dat"), one_quote);
  const RunResult run = run_exe(dir);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(same_bytes(testing::expected_mono_screen(slow_water), read_file(dir.file("QUOTES.ASC"))));
  EXPECT_TRUE(same_bytes(testing::expected_ansi_screen(slow_water), read_file(dir.file("QUOTES.ANS"))));
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"QUOTES.ANS", "QUOTES.ASC", "quoxel.cfg", "quoxel.dat"}));
}

struct FailureCase {
  const char* name;
  const char* config;  // nullptr: no quoxel.cfg
  const char* quotes;  // nullptr: no quoxel.dat
  const char* reason;  // the whole line on standard error, without its CR LF
  bool read_only_mono = false;  // QUOTES.ASC without write rights (read-only)
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class WineFailure : public ::testing::TestWithParam<FailureCase> {};

// The failures of the Linux suite, with the reasons in Windows' words (as
// wine gives them). Each waits out the trap's five seconds.
TEST_P(WineFailure, EndsInTheTrapAndLeavesEarlierScreensAlone) {
  const FailureCase& c = GetParam();
  ScratchDir dir;
  if (c.config) write_file(dir.file("quoxel.cfg"), c.config);
  if (c.quotes) write_file(dir.file("quoxel.dat"), c.quotes);
  write_file(dir.file("QUOTES.ASC"), "yesterday's mono");
  write_file(dir.file("QUOTES.ANS"), "yesterday's ansi");
  if (c.read_only_mono) std::filesystem::permissions(dir.file("QUOTES.ASC"), std::filesystem::perms::owner_read);
  const std::vector<std::string> names = names_in(dir.path);
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = run_exe(dir);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, std::string("quoxel: ") + c.reason + "\r\n");
  EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "yesterday's mono");
  EXPECT_EQ(read_file(dir.file("QUOTES.ANS")), "yesterday's ansi");
  EXPECT_EQ(names_in(dir.path), names);
  // No console: the trap's wait is a plain five seconds (and wine's start
  // on top, which varies too much with the machine's load for a bound).
  EXPECT_GT(seconds, 4.9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineFailure,
    ::testing::Values(
        FailureCase{"no_configuration", nullptr, one_quote, "cannot open quoxel.cfg for reading: File not found"},
        FailureCase{"four_lines", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n", one_quote,
                    "cannot read line 5 of quoxel.cfg: no number (end of data)"},
        FailureCase{"count_out_of_range", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n40000\r\n", one_quote,
                    "cannot read line 5 of quoxel.cfg: number 40000 outside -32768 to 32767"},
        FailureCase{"key_on_the_last_line", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n", "x\r\n1:\r\n",
                    "cannot read line 3 of quoxel.dat: no more lines (end of data)"},
        FailureCase{"no_quote_file", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n", nullptr,
                    "cannot open quoxel.dat for reading: File not found"},
        FailureCase{"mono_folder_missing", "b\r\nx\r\nnowhere\\QUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n", one_quote,
                    "cannot open nowhere\\QUOTES.ASC for writing: Path not found"},
        // quoxel.cfg is code page 437 (0x82 is e acute); the message is
        // UTF-8, the name as the sysop typed it.
        FailureCase{"mono_folder_named_with_a_space_and_e_acute",
                    "b\r\nx\r\nCaf\x82 Board\\missing\\QUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n", one_quote,
                    "cannot open 'Caf\xC3\xA9 Board\\missing\\QUOTES.ASC' for writing: Path not found"},
        FailureCase{"mono_is_a_folder", "b\r\nx\r\n.\r\nQUOTES.ANS\r\n1\r\n", one_quote,
                    "cannot open . for writing: Access denied"},
        FailureCase{"mono_read_only", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n", one_quote,
                    "cannot open QUOTES.ASC for writing: Access denied", true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A share the session serves itself: wine takes \\SERVER\SHARE from the
// prefix's dosdevices/unc/SERVER/SHARE, here a link to a scratch folder,
// so that a name on it is found or missing without asking any network,
// whatever the system does for a server it does not know. The link goes
// with the test.
struct LocalShare {
  ScratchDir folder;
  std::string server = "quoxel-share-" + std::to_string(::getpid());
  std::string servers;  // the prefix's dosdevices/unc
  LocalShare() {
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix || !*prefix) throw std::runtime_error("no WINEPREFIX: scripts/test-windows starts the wine session");
    servers = std::string(prefix) + "/dosdevices/unc";
    std::filesystem::create_directories(servers + "/" + server);
    std::filesystem::create_directory_symlink(folder.path, servers + "/" + server + "/share");
  }
  ~LocalShare() {
    std::error_code ignored;
    std::filesystem::remove_all(servers + "/" + server, ignored);
  }
  LocalShare(const LocalShare&) = delete;
  LocalShare& operator=(const LocalShare&) = delete;
};

// The companions name a file as the sysop typed it, in UTF-8 when standard
// error is redirected: backslashes as separators, letters as letters, a
// control character alone written otherwise.
TEST(WineMessages, NamesFilesAsTyped) {
  const LocalShare share;
  const std::string on_share = "\\\\" + share.server + "\\share\\QUOTES.ANS";
  const struct {
    const char* name;
    std::vector<std::string> argv;
    std::string err;
  } cases[] = {
      {"a space, e acute and Cyrillic",
       {check_exe, "-C", "C:\\Caf\xC3\xA9 Board\\\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0"},
       "quoxel-check: cannot enter 'C:\\Caf\xC3\xA9 Board\\\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0': "
       "Path not found\r\n"},
      {"a share", {view_exe, on_share}, "quoxel-view: cannot open " + on_share + ": File not found\r\n"},
      {"a control character", {view_exe, "bell\x07.ans"},
       "quoxel-view: cannot open 'bell<U+0007>.ans': Invalid name\r\n"},
      {"Cyrillic", {import_exe, "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0.txt"},
       "quoxel-import: cannot open '\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0.txt' for reading: File not found\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<std::string> argv = {"wine"};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    // Wine reads its command line in the locale's encoding: UTF-8 makes the
    // words the UTF-16 a Windows console would give.
    std::vector<std::string> env = wine_env(false);
    env.push_back("LC_ALL=C.UTF-8");
    const RunResult run = testing::run_program(argv, dir.path, env);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_TRUE(same_bytes(c.err, run.err));
  }
}

// A screen with the read-only attribute fails every run (the failure case
// mono_read_only above): quoxel-check says so, where the sysop set it.
TEST(WineCheck, ReadOnlyScreenIsAFinding) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), config_for("QUOTES.ASC", "QUOTES.ANS"));
  write_file(dir.file("quoxel.dat"), one_quote);
  write_file(dir.file("QUOTES.ASC"), "yesterday's mono");
  // attrib.exe started by wine itself: through cmd it would be a search of
  // the session's PATH and a child process that cmd reports as a command it
  // "Can't recognize" whenever the child fails to start.
  const RunResult attrib = testing::run_program({"wine", "attrib", "+R", "QUOTES.ASC"}, dir.path, wine_env(false));
  ASSERT_EQ(attrib.exit_status, 0) << attrib.err;
  const RunResult run = testing::run_program({"wine", check_exe}, dir.path, wine_env(false));
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(run.out,
            "quoxel.cfg:3: the MONO screen QUOTES.ASC cannot be replaced: it is read-only to this account\r\n"
            "quoxel-check: 1 finding\r\n");
}

// Names over 260 characters, which the programs give their long forms
// ("\\?\Z:\..."): screens named in full and relative, a board folder for
// -C, a screen to view. Wine itself holds no program to 260 characters in
// these calls; it does refuse a working folder that long at a program's
// start (the README says what Windows needs for one).
TEST(WineLongPaths, ScreensAndABoardFolderOf300Characters) {
  ScratchDir dir;
  const std::string relative = std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(60, 'c');
  const std::string folder = dir.file(relative);
  std::filesystem::create_directories(folder);
  const auto windows_name = [](std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  };
  const std::string full_folder = "Z:" + windows_name(folder);
  ASSERT_GT(full_folder.size(), 300u);
  write_file(dir.file("quoxel.cfg"),
             config_for(full_folder + "\\QUOTES.ASC", windows_name(relative) + "\\QUOTES.ANS"));
  write_file(dir.file("quoxel.dat"), one_quote);
  const RunResult run = run_exe(dir);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(same_bytes(testing::expected_mono_screen(slow_water), read_file(folder + "/QUOTES.ASC")));
  EXPECT_TRUE(same_bytes(testing::expected_ansi_screen(slow_water), read_file(folder + "/QUOTES.ANS")));
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"QUOTES.ANS", "QUOTES.ASC"}));

  const RunResult view =
      testing::run_program({"wine", view_exe, full_folder + "\\QUOTES.ASC"}, dir.path, wine_env(false));
  EXPECT_EQ(view.exit_status, 0) << view.err;
  EXPECT_NE(view.out.find("Slow water"), std::string::npos);

  write_file(folder + "/quoxel.cfg", config_for("QUOTES.ASC", "QUOTES.ANS"));
  write_file(folder + "/quoxel.dat", one_quote);
  const RunResult check = testing::run_program({"wine", check_exe, "-C", full_folder}, dir.path, wine_env(false));
  EXPECT_EQ(check.exit_status, 0) << check.err;
  EXPECT_EQ(check.out, "quoxel-check: no findings\r\n");
}

// quoxel-task reads its words as the other programs do (-h and -V, a
// wrong word answered with the same hint), and an output that takes
// nothing (a full disk, a closed handle) is a failure, named.
TEST(WineTask, HelpAndVersionAndAFullOutput) {
  const struct {
    const char* name;
    std::string shell;  // after "wine quoxel-task.exe"
    int exit_status;
    std::string out_starts;
    std::string err;
  } cases[] = {
      {"-h", "-h", 0, "Usage: quoxel-task TEMPLATE OUTPUT FOLDER ACCOUNT PROGRAM\r\n", ""},
      {"--help", "--help", 0, "Usage: quoxel-task TEMPLATE OUTPUT FOLDER ACCOUNT PROGRAM\r\n", ""},
      {"-V", "-V", 0, "quoxel-task " QUOXEL_VERSION "\r\n", ""},
      {"--version", "--version", 0, "quoxel-task " QUOXEL_VERSION "\r\n", ""},
      {"a full disk", "-V >/dev/full", 2, "", "quoxel-task: cannot write standard output: Disk full\r\n"},
      {"a closed output", "--help >&-", 2, "", "quoxel-task: cannot write standard output: Invalid handle\r\n"},
      {"-V among words", "-V extra", 0, "quoxel-task " QUOXEL_VERSION "\r\n", ""},
      {"an unknown option", "--frob", 2, "", "quoxel-task: unknown option '--frob'\r\nTry 'quoxel-task --help'.\r\n"},
      {"too few words", "one two", 2, "",
       "quoxel-task: takes five arguments: TEMPLATE OUTPUT FOLDER ACCOUNT PROGRAM\r\n"
       "Try 'quoxel-task --help'.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const RunResult run =
        testing::run_program({"/bin/sh", "-c", "wine '" + task_exe + "' " + c.shell}, dir.path, wine_env(false));
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_TRUE(run.out.starts_with(c.out_starts)) << run.out;
    EXPECT_EQ(run.err, c.err);
  }
}

// UTF-16 little-endian, unit by unit, as a file's bytes.
std::string utf16le(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<std::size_t>(length);
    const auto unit = [&out](char32_t u) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    };
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

// text with every field replaced by value as XML character data.
std::string replaced(std::string text, const std::string& field, const std::string& value) {
  std::string escaped;
  for (char c : value) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + escaped.size())) {
    text.replace(at, field.size(), escaped);
  }
  return text;
}

// quoxel-task fills in the shipped template as Task Scheduler writes its
// own task files: a byte order mark, then UTF-16 little-endian (e acute
// is E9 00). It notes a board folder without quoxel.cfg, and only then.
TEST(WineTask, FillsInTheTaskAsUtf16AndNotesAMissingConfiguration) {
  for (const bool configured : {true, false}) {
    SCOPED_TRACE(configured ? "with quoxel.cfg" : "without quoxel.cfg");
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("Caf\xC3\xA9 board"));
    if (configured) write_file(dir.file("Caf\xC3\xA9 board/quoxel.cfg"), config_for("QUOTES.ASC", "QUOTES.ANS"));
    std::vector<std::string> env = wine_env(false);
    env.push_back("LC_ALL=C.UTF-8");
    const RunResult run = testing::run_program(
        {"wine", task_exe, QUOXEL_TASK_TEMPLATE, "task.xml", "Caf\xC3\xA9 board", "bbs", quoxel_exe}, dir.path, env);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::string folder = "Z:" + dir.file("Caf\xC3\xA9 board");
    std::replace(folder.begin(), folder.end(), '/', '\\');
    std::string program = "Z:" + quoxel_exe;
    std::replace(program.begin(), program.end(), '/', '\\');
    std::string text = read_file(QUOXEL_TASK_TEMPLATE);
    text = replaced(replaced(replaced(text, "@BOARD_FOLDER@", folder), "@ACCOUNT@", "bbs"), "@QUOXEL_EXE@", program);
    EXPECT_TRUE(same_bytes("\xFF\xFE" + utf16le(text), read_file(dir.file("task.xml"))));
    EXPECT_EQ(run.err, configured ? "" : "quoxel-task: note: there is no quoxel.cfg in '" + folder + "' yet\r\n");
  }
}

// What console_probe.exe saw: its report, line by line.
struct ProbeReport {
  unsigned long exit_code = 0;
  double seconds = 0;
  double after = -1;  // from the text given with --after shown to the end
  int cursor_row = 0;
  int cursor_column = 0;
  std::string attributes_before;
  std::string attributes_after;
  std::string queued;
  int key_downs = -1;               // key-down records still queued
  std::vector<std::string> text;    // 25 rows of UTF-8
  std::vector<std::string> colors;  // 25 rows of 80 two-digit hex attributes
};

ProbeReport read_report(const std::string& path) {
  std::istringstream lines(read_file(path));
  ProbeReport report;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "exit") {
      words >> std::hex >> report.exit_code;
    } else if (key == "seconds") {
      words >> report.seconds;
    } else if (key == "after") {
      words >> report.after;
    } else if (key == "cursor") {
      words >> report.cursor_row >> report.cursor_column;
    } else if (key == "attributes") {
      words >> report.attributes_before >> report.attributes_after;
    } else if (key == "key-downs") {
      words >> report.key_downs;
    } else if (key == "queued") {
      report.queued = line.size() > 7 ? line.substr(7) : "";
    } else if (key == "text" || key == "colors") {
      int row = 0;
      words >> row;
      const std::size_t at = line.find(' ', line.find(' ') + 1);
      (key == "text" ? report.text : report.colors).push_back(at == std::string::npos ? "" : line.substr(at + 1));
    }
  }
  if (report.text.size() != 25 || report.colors.size() != 25) throw std::runtime_error("no report at " + path);
  return report;
}

// quoxel.exe under console_probe.exe on a 25 x 80 pseudo-terminal, which
// wine takes for the console of both.
ProbeReport probe_run(const ScratchDir& dir, const std::vector<std::string>& options,
                      const std::vector<std::string>& program = {quoxel_exe},
                      const std::vector<std::string>& env = wine_env()) {
  std::vector<std::string> argv = {"wine", probe_exe, "probe-report.txt"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("--");
  argv.insert(argv.end(), program.begin(), program.end());
  const testing::PtyResult run = testing::run_in_pty({argv, dir.path, env, "", {}});
  if (run.exit_status != 0) throw std::runtime_error("console_probe failed: " + run.output);
  ProbeReport report = read_report(dir.file("probe-report.txt"));
  std::filesystem::remove(dir.file("probe-report.txt"));
  return report;
}

// The console picture as the probe reports it: glyphs as UTF-8 and the
// PC attribute of each cell (foreground | background << 4), every cell not
// placed a blank in light grey on black.
using testing::PlacedText;

struct ExpectedConsole {
  std::vector<std::string> text = std::vector<std::string>(25, std::string(80, ' '));
  std::vector<std::string> colors = std::vector<std::string>(25, [] {
    std::string row;
    for (int i = 0; i < 80; ++i) row += "07";
    return row;
  }());
};

ExpectedConsole expected_console(const std::vector<PlacedText>& placed) {
  ExpectedConsole expected;
  for (const PlacedText& p : placed) {
    expected.text[static_cast<std::size_t>(p.row - 1)].replace(static_cast<std::size_t>(p.column - 1), p.text.size(),
                                                               p.text);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", p.pc_color);
    for (std::size_t i = 0; i < p.text.size(); ++i) {
      expected.colors[static_cast<std::size_t>(p.row - 1)].replace(2 * (static_cast<std::size_t>(p.column - 1) + i), 2,
                                                                   hex);
    }
  }
  return expected;
}

void expect_console(const ProbeReport& report, const ExpectedConsole& expected) {
  for (std::size_t row = 0; row < 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row + 1));
    EXPECT_EQ(report.text[row], expected.text[row]);
    EXPECT_EQ(report.colors[row], expected.colors[row]);
  }
}

// The trap's line, shown just before its wait begins: the probe's moments
// count from it (--after), as a start that a loaded machine makes late by
// seconds would let a key typed "during the wait" come before it.
const char* const trap_text = "Exiting Quoxel.";

// PC attributes of the trap's colours, on black.
constexpr int light_red = pc_color::light_red;
constexpr int light_cyan = pc_color::light_cyan;

// The picture up to the pick: the Linux tests' complete run, less the
// closing messages.
std::vector<PlacedText> picture_up_to_the_pick() {
  std::vector<PlacedText> placed = testing::complete_run_picture("Slow water", "still fills the well.");
  placed.resize(placed.size() - 2);
  return placed;
}

TEST(WineConsole, NormalRunPaintsTheDocumentedPicture) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), config_for("QUOTES.ASC", "QUOTES.ANS"));
  write_file(dir.file("quoxel.dat"), one_quote);
  const ProbeReport report = probe_run(dir, {});
  EXPECT_EQ(report.exit_code, 0u);
  expect_console(report, expected_console(testing::complete_run_picture("Slow water", "still fills the well.")));
  EXPECT_EQ(report.cursor_row, 19);
  EXPECT_EQ(report.cursor_column, 1);
  EXPECT_EQ(report.attributes_after, report.attributes_before);
  EXPECT_TRUE(same_bytes(testing::expected_mono_screen(slow_water), read_file(dir.file("QUOTES.ASC"))));
}

TEST(WineConsole, GlyphsOfControlBytesAndBoxDrawing) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), config_for("QUOTES.ASC", "QUOTES.ANS"));
  write_file(dir.file("quoxel.dat"), "1:\r\n\x1b[2J bell\x07 \xC9\xCD\xBB\r\n\x01\x7F\xB0\xDB\xE1\r\n");
  const ProbeReport report = probe_run(dir, {});
  EXPECT_EQ(report.exit_code, 0u);
  // Every byte one cell: its code page 437 glyph, never a control code.
  for (int row : {12, 13}) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string& text = report.text[static_cast<std::size_t>(row - 1)];
    const std::string wanted = row == 12 ? "   ←[2J bell• ╔═╗" : "   ☺⌂░█ß";
    EXPECT_EQ(text.substr(0, wanted.size()), wanted);
    EXPECT_EQ(text.find_first_not_of(' ', wanted.size()), std::string::npos);
    std::string colors = "070707";
    for (int i = 0; i < (row == 12 ? 14 : 5); ++i) colors += "03";
    EXPECT_EQ(report.colors[static_cast<std::size_t>(row - 1)].substr(0, colors.size()), colors);
  }
}

TEST(WineConsole, TrapLineThenAKeyEndsTheWaitAndStaysQueued) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), config_for("nowhere\\QUOTES.ASC", "QUOTES.ANS"));
  write_file(dir.file("quoxel.dat"), one_quote);
  const ProbeReport report = probe_run(dir, {"--after", trap_text, "--read-at", "300", "--key-at", "500"});
  EXPECT_EQ(report.exit_code, 1u);
  EXPECT_GT(report.after, 0.45);
  EXPECT_LT(report.after, 4.5);
  EXPECT_EQ(report.queued, "k");
  std::vector<PlacedText> placed = picture_up_to_the_pick();
  // The trap's line over the second quote line: "ERROR: " light red (the
  // Windows console cannot blink), "Exiting Quoxel." light cyan.
  placed.insert(placed.end(), {{13, 30, "ERROR: ", light_red},
                               {13, 37, "Exiting Quoxel.", light_cyan}});
  expect_console(report, expected_console(placed));
  EXPECT_EQ(report.attributes_after, report.attributes_before);
}

// Any key ends the wait, a modifier or lock key pressed alone too (a
// letter: TrapLineThenAKeyEndsTheWaitAndStaysQueued); a key-up alone does
// not, nor a key already queued when the wait starts, even once a later
// event (its release) comes in behind it. What was typed stays queued for
// the shell.
struct KeyCase {
  const char* name;
  std::vector<std::string> options;  // what the probe types, and when
  bool ends_the_wait;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class WineKeyWait : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WineKeyWait, EndsTheWaitOnAKeyDownAfterItStarts) {
  const KeyCase& c = GetParam();
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), config_for("nowhere\\QUOTES.ASC", "QUOTES.ANS"));
  write_file(dir.file("quoxel.dat"), one_quote);
  std::vector<std::string> options = {"--after", trap_text};
  options.insert(options.end(), c.options.begin(), c.options.end());
  const ProbeReport report = probe_run(dir, options);
  EXPECT_EQ(report.exit_code, 1u);
  if (c.ends_the_wait) {
    EXPECT_GT(report.after, 0.45);
    EXPECT_LT(report.after, 4.5);
  } else {
    EXPECT_GT(report.after, 4.9);
  }
  EXPECT_EQ(report.key_downs, c.name == std::string("key_up_alone") ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineKeyWait,
    ::testing::Values(KeyCase{"shift_alone", {"--key", "shift", "--key-at", "500"}, true},
                      KeyCase{"ctrl_alone", {"--key", "ctrl", "--key-at", "500"}, true},
                      KeyCase{"alt_alone", {"--key", "alt", "--key-at", "500"}, true},
                      KeyCase{"caps_lock", {"--key", "caps", "--key-at", "500"}, true},
                      KeyCase{"key_up_alone", {"--key", "release", "--key-at", "500"}, false},
                      KeyCase{"typed_before_the_wait", {"--key-before", "k"}, false},
                      KeyCase{"typed_before_then_released",
                              {"--key-before", "k", "--key", "release", "--key-at", "500"}, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Ctrl-C in the wait ends it, but not before the reason, under the picture.
TEST(WineConsole, CtrlCDuringTheWaitEndsTheRunAfterTheReason) {
  ScratchDir dir;
  // The reason names the folder with its letters, through the console's
  // UTF-16: 0x82 in code page 437 is e acute.
  write_file(dir.file("quoxel.cfg"), config_for("Caf\x82 Board\\QUOTES.ASC", "QUOTES.ANS"));
  write_file(dir.file("quoxel.dat"), one_quote);
  const ProbeReport report = probe_run(dir, {"--after", trap_text, "--ctrl-c-at", "300"});
  EXPECT_EQ(report.exit_code, control_c_exit) << std::hex << report.exit_code;
  EXPECT_LT(report.after, 4.5);
  const std::string reason = "quoxel: cannot open 'Caf\xC3\xA9 Board\\QUOTES.ASC' for writing: Path not found";
  EXPECT_EQ(report.text[13], reason + std::string(80 - (reason.size() - 1), ' '));
  EXPECT_EQ(report.text[12].substr(29, 22), "ERROR: Exiting Quoxel.");
  EXPECT_EQ(report.attributes_after, report.attributes_before);
}

TEST(WineConsole, TrapWaitsFiveSecondsOnAConsole) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), config_for("nowhere\\QUOTES.ASC", "QUOTES.ANS"));
  write_file(dir.file("quoxel.dat"), one_quote);
  const ProbeReport report = probe_run(dir, {"--after", trap_text});
  EXPECT_EQ(report.exit_code, 1u);
  EXPECT_GT(report.after, 4.9);
  EXPECT_LT(report.after, 7.0);
  EXPECT_EQ(report.queued, "");
}

// On a console a companion's message goes in as UTF-16: its letters are
// right whatever the console's code page.
TEST(WineConsole, CompanionMessageKeepsItsLetters) {
  ScratchDir dir;
  std::vector<std::string> env = wine_env(false);
  env.push_back("LC_ALL=C.UTF-8");
  const std::string name = "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0 caf\xC3\xA9.ans";
  const ProbeReport report = probe_run(dir, {}, {view_exe, name}, env);
  EXPECT_EQ(report.exit_code, 2u);
  const std::string line = "quoxel-view: cannot open '" + name + "': File not found";
  const auto shown = std::find_if(report.text.begin(), report.text.end(),
                                  [](const std::string& row) { return row.starts_with("quoxel-view:"); });
  ASSERT_NE(shown, report.text.end());
  EXPECT_EQ(shown->substr(0, line.size()), line);
}

// quoxel-view.exe on a console: each row's 80 cells in the PC colours of
// its SGR, rows one under the other (the console wraps after the 80th cell,
// and no line end follows). ANSI numbers red 1 and blue 4, the PC's
// attribute the other way round (red 4, blue 1); reverse video (SGR 7)
// swaps foreground and background.
TEST(WineView, ConsoleCellsTakeTheColoursRowUnderRow) {
  ScratchDir dir;
  write_file(dir.file("colours.ans"),
             "\x1b[0;31;44mR\x1b[7mV\x1b[0m \x1b[34mB\x1b[0m\r\n"
             "second row\r\n"
             "\x1b[1;31mthird\x1b[0m\r\n");
  const ProbeReport report = probe_run(dir, {}, {view_exe, "colours.ans"}, wine_env(false));
  EXPECT_EQ(report.exit_code, 0u);
  ExpectedConsole expected = expected_console({{1, 1, "R", 0x14},  // red on blue
                                                {1, 2, "V", 0x41},  // reversed: blue on red
                                                {1, 4, "B", 0x01},  // blue on black
                                                {2, 1, "second row", 0x07},
                                                {3, 1, "third", 0x0C}});  // bright red
  for (std::size_t row = 0; row < 3; ++row) {
    SCOPED_TRACE("row " + std::to_string(row + 1));
    EXPECT_EQ(report.text[row], expected.text[row]);
    EXPECT_EQ(report.colors[row], expected.colors[row]);
  }
  EXPECT_EQ(report.attributes_after, report.attributes_before);
}

// A board node showing QUOTES.ASC to a caller holds it open, sharing only
// its reading: the rename waits for it.
struct HeldCase {
  const char* name;
  std::vector<std::string> options;  // what the probe does meanwhile
  unsigned long exit_code;
  bool replaced;  // QUOTES.ASC is today's screen afterwards
  double at_least_seconds;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

class WineHeldScreen : public ::testing::TestWithParam<HeldCase> {};

TEST_P(WineHeldScreen, LeavesTheScreenWholeAndNoTemporaryFile) {
  const HeldCase& c = GetParam();
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), config_for("QUOTES.ASC", "QUOTES.ANS"));
  write_file(dir.file("quoxel.dat"), one_quote);
  write_file(dir.file("QUOTES.ASC"), "yesterday's mono");
  write_file(dir.file("QUOTES.ANS"), "yesterday's ansi");
  std::vector<std::string> options = {"--hold", "QUOTES.ASC"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  const ProbeReport report = probe_run(dir, options);
  EXPECT_EQ(report.exit_code, c.exit_code) << std::hex << report.exit_code;
  EXPECT_GT(report.seconds, c.at_least_seconds);
  if (c.replaced) {
    EXPECT_TRUE(same_bytes(testing::expected_mono_screen(slow_water), read_file(dir.file("QUOTES.ASC"))));
    EXPECT_TRUE(same_bytes(testing::expected_ansi_screen(slow_water), read_file(dir.file("QUOTES.ANS"))));
  } else {
    EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "yesterday's mono");
    EXPECT_EQ(read_file(dir.file("QUOTES.ANS")), "yesterday's ansi");
  }
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"QUOTES.ANS", "QUOTES.ASC", "quoxel.cfg", "quoxel.dat"}));
  EXPECT_EQ(report.attributes_after, report.attributes_before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineHeldScreen,
    ::testing::Values(HeldCase{"released_after_two_seconds", {"--release-at", "2000"}, 0, true, 1.9},
                      HeldCase{"held_for_good", {}, 1, false, 14.9},
                      HeldCase{"ctrl_c_meanwhile", {"--ctrl-c-at", "1500"}, control_c_exit, false, 1.4},
                      HeldCase{"killed_meanwhile", {"--kill-at", "1500"}, 99, false, 1.4}),
    [](const ::testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

TEST(WineHeldScreen, HeldForGoodSaysTheFileIsInUse) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), config_for("QUOTES.ASC", "QUOTES.ANS"));
  write_file(dir.file("quoxel.dat"), one_quote);
  write_file(dir.file("QUOTES.ASC"), "yesterday's mono");
  // The probe holds the screen and runs the program without a console.
  const RunResult run = testing::run_program(
      {"wine", probe_exe, "probe-report.txt", "--hold", "QUOTES.ASC", "--", quoxel_exe}, dir.path, wine_env());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(read_report(dir.file("probe-report.txt")).exit_code, 1u);
  EXPECT_EQ(run.err,
            "quoxel: cannot replace QUOTES.ASC: Sharing violation: another program (a node showing it?) held it "
            "open through 10 s of tries, and the old one stays\r\n");
  EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "yesterday's mono");
}

// A small tmpfs, which wine sees under Z:, filled up but for the board's
// own files.
struct SmallDisk {
  ScratchDir dir;
  bool mounted = false;
  std::string refusal;
  explicit SmallDisk(const char* size) {
    if (::mount("tmpfs", dir.path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size) == 0) {
      mounted = true;
    } else {
      refusal = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted) ::umount2(dir.path.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
};

void fill_up(const std::string& path) {
  std::ofstream filler(path, std::ios::binary);
  const std::string block(4096, 'x');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

TEST(WineReplacement, FullDiskEndsInTheTrapAndLeavesNothingBehind) {
  SmallDisk disk("size=256k,mode=0755");
  if (!disk.mounted) GTEST_SKIP() << "the kernel refuses a tmpfs mount here: " << disk.refusal;
  write_file(disk.dir.file("quoxel.cfg"), config_for("QUOTES.ASC", "QUOTES.ANS"));
  write_file(disk.dir.file("quoxel.dat"), one_quote);
  write_file(disk.dir.file("QUOTES.ASC"), "yesterday's mono");
  write_file(disk.dir.file("QUOTES.ANS"), "yesterday's ansi");
  fill_up(disk.dir.file("filler"));
  const RunResult run = run_exe(disk.dir);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "quoxel: cannot write QUOTES.ASC: Disk full\r\n");
  EXPECT_EQ(read_file(disk.dir.file("QUOTES.ASC")), "yesterday's mono");
  EXPECT_EQ(read_file(disk.dir.file("QUOTES.ANS")), "yesterday's ansi");
  EXPECT_EQ(names_in(disk.dir.path),
            (std::vector<std::string>{"QUOTES.ANS", "QUOTES.ASC", "filler", "quoxel.cfg", "quoxel.dat"}));
}

}  // namespace
}  // namespace quoxel
