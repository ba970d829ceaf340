// SPDX-License-Identifier: MIT
#include "run/run_sequence.h"

#include <exception>
#include <string>
#include <string_view>

#include "base/board_journal.h"
#include "input/config.h"
#include "base/failure.h"
#include "input/quote_pick.h"
#include "run/clock.h"
#include "run/console.h"
#include "run/console_display.h"
#include "run/error_trap.h"
#include "run/interrupt.h"
#include "run/terminal.h"
#include "screens/ansi_screen.h"
#include "screens/mono_screen.h"
#include "screens/screen_content.h"
#include "version.h"

namespace quoxel {

namespace {

constexpr const char* usage =
    "Usage: quoxel\n"
    "Draws one quote from quoxel.dat and writes the board's MONO and ANSI screens\n"
    "where quoxel.cfg names them, both files in the current directory. It takes\n"
    "no options: -h (--help) or -V (--version) alone answers and touches nothing;\n"
    "any other argument is ignored, with a notice on standard error.\n"
    "Exit status: 0 after a complete run, 1 after a failure, whose reason comes\n"
    "on standard error. quoxel-check finds the faults of a board's files.\n";

// "arguments are ignored: 'a' 'b'": each argument in quotes, even a plain
// one, so that a typed option stands out as a word the program never took.
std::string ignored_arguments(int argc, char** argv) {
  std::string line = "arguments are ignored:";
  for (int i = 1; i < argc; ++i) {
    const std::string shown = message_quote(argv[i]);
    line += shown.starts_with('\'') ? " " + shown : " '" + shown + "'";
  }
  return line;
}

}  // namespace

int run_quoxel_command(int argc, char** argv) {
  if (argc == 2) {
    const std::string_view word = argv[1];
    const bool help = word == "--help" || word == "-h";
    if (help || word == "--version" || word == "-V") {
      // The answer is the product here, as for the companions: one that
      // cannot be written (a full disk) is a failure.
      try {
        write_output(help ? usage : "quoxel " QUOXEL_VERSION "\n");
        return 0;
      } catch (const Failure& failure) {
        report_lines({describe(failure)}, LinePriority::failure);
        return 1;
      }
    }
  }
  // A host's event may pass a node number or other words, and relies on
  // the run going on; the operator still learns that they did nothing.
  if (argc > 1) add_notice(ignored_arguments(argc, argv));
  return run_quoxel();
}

int run_quoxel() {
  Console console;
  Terminal terminal;
  // The trap is armed from here on: every failure below ends in it.
  try {
    terminal = open_terminal();
    arm_interrupts();
    console_clear(console);
    const ClockReading now = read_clock();
    RandomGenerator generator = seed_generator(now.date, now.seconds_since_midnight);
    paint_banner(console);
    show(terminal, console);

    // The run goes on over a half-finished import; the operator learns of it.
    if (const std::string notice = journal_notice(board_journal_state("."), ""); !notice.empty()) {
      add_notice(notice);
    }
    const Config config = read_config();
    const QuotePick pick = pick_quote(config.quote_count, generator);
    ScreenContent content = make_screen_content(config.board_name, pick, now.date);

    paint_pick(console, pick.key, pick.line1, pick.line2);
    show(terminal, console);

    // Both renames first, then one sync of their folder for the two.
    FolderSyncs renamed;
    write_mono_screen(config.mono_path, content, &renamed);
    write_ansi_screen(config.ansi_path, content, &renamed);
    sync_folders(renamed);

    paint_closing_messages(console);
    finish(terminal, console);
    report_lines(take_notices(), LinePriority::notice);
    return 0;
  } catch (const Failure& failure) {
    return error_trap(console, terminal, failure);
  } catch (const std::exception& error) {  // no memory left, in practice
    return error_trap(console, terminal, Failure{"complete the run", "", error.what()});
  }
}

}  // namespace quoxel
