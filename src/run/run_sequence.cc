// SPDX-License-Identifier: MIT
#include "run/run_sequence.h"

#include <exception>
#include <string_view>

#include "input/config.h"
#include "input/failure.h"
#include "input/quote_pick.h"
#include "run/clock.h"
#include "run/console.h"
#include "run/console_display.h"
#include "run/error_trap.h"
#include "run/interrupt.h"
#include "run/terminal.h"
#include "screens/ansi_screen.h"
#include "screens/date_line.h"
#include "screens/mono_screen.h"
#include "screens/screen_content.h"
#include "version.h"

namespace quoxel {

namespace {

constexpr const char* usage =
    "Usage: quoxel\n"
    "Draws one quote from quoxel.dat and writes the board's MONO and ANSI screens\n"
    "where quoxel.cfg names them, both files in the current directory. It takes\n"
    "no options: --help or --version alone answers and touches nothing, and any\n"
    "other argument is ignored.\n"
    "Exit status: 0 after a complete run, 1 after a failure, whose reason comes\n"
    "on standard error. quoxel-check finds the faults of a board's files.\n";

}  // namespace

int run_quoxel_command(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "--version")) {
    write_to_stdout(std::string_view(argv[1]) == "--help" ? usage : "quoxel " QUOXEL_VERSION "\n");
    return 0;
  }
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

    ScreenContent content;
    const Config config = read_config();
    set_board_name(content, config.board_name);
    const QuotePick pick = pick_quote(config.quote_count, generator);
    content.quote_line1 = pick.line1;
    content.quote_line2 = pick.line2;
    content.date_line = make_date_line(now.date);

    paint_pick(console, pick.key, pick.line1, pick.line2);
    show(terminal, console);

    // Both renames first, then one sync of their folder for the two.
    FolderSyncs renamed;
    write_mono_screen(config.mono_path, content, &renamed);
    write_ansi_screen(config.ansi_path, content, &renamed);
    sync_folders(renamed);

    paint_closing_messages(console);
    finish(terminal, console);
    report_lines(take_notices());
    return 0;
  } catch (const Failure& failure) {
    return error_trap(console, terminal, failure);
  } catch (const std::exception& error) {  // no memory left, in practice
    return error_trap(console, terminal, Failure{"complete the run", "", error.what()});
  }
}

}  // namespace quoxel
