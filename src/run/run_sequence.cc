#include "run/run_sequence.h"

#include <cstdio>
#include <string>

#include "input/config.h"
#include "input/failure.h"
#include "input/quote_pick.h"
#include "run/clock.h"
#include "screens/ansi_screen.h"
#include "screens/date_line.h"
#include "screens/mono_screen.h"
#include "screens/screen_content.h"

namespace quoxel {

int run_quoxel() {
  try {
    RandomGenerator generator = seed_generator(seconds_since_midnight());
    ScreenContent content;
    const Config config = read_config();
    set_board_name(content, config.board_name);
    const QuotePick pick = pick_quote(config.quote_count, generator);
    content.quote_line1 = pick.line1;
    content.quote_line2 = pick.line2;
    content.date_line = make_date_line(local_date_today());
    write_mono_screen(config.mono_path, content);
    write_ansi_screen(config.ansi_path, content);
    return 0;
  } catch (const Failure& failure) {
    const std::string line = "quoxel: " + describe(failure) + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
  }
}

}  // namespace quoxel
