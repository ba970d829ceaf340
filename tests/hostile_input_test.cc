// SPDX-License-Identifier: MIT
// Hostile configuration and quote files fed to the built programs: each run
// ends normally or in the trap (or, for a companion, with its report),
// never in a crash or a hang, and never changes an input file.
#include <gtest/gtest.h>

#include <random>

#include "check/check_command.h"
#include "input/text.h"
#include "test_support.h"
#include "view/ansi_view.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::write_file;

// mt19937 gives the same sequence for the same seed on each platform, so a failing random case can
// be repeated exactly. Masking to the low eight bits lets the result hold NUL, line ends, Ctrl-Z
// and ESC as well as letters.
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 pick(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(pick() & 0xFF);
  return bytes;
}

// The count is placed on the fifth line as raw text, so "nan" or "1e999" reaches the program
// unparsed. The second line stays empty.
std::string config_with_count(const std::string& count) {
  return "Board\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n" + count + "\r\n";
}

const std::string one_quote = "1:\r\nfirst\r\nsecond\r\n";

// The first two values fix exit status 0 and 1. The third accepts both, for random bytes whose
// outcome the table does not pin down.
enum class Ends { normally, in_the_trap, either };

// The contents are functions, not strings, so a case of 100 MiB is built only while its own test
// runs and not when the table is registered. The lambdas must capture nothing, or they would not
// convert to these pointers.
struct HostileCase {
  const char* name;
  std::string (*config)();
  std::string (*quotes)();
  Ends ends;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HostileCase. Without it, a failure would print the struct as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, EndsNormallyOrInTheTrap) {
  const HostileCase& c = GetParam();
  ScratchDir dir;
  const std::string config = c.config();
  const std::string quotes = c.quotes();
  write_file(dir.file("quoxel.cfg"), config);
  write_file(dir.file("quoxel.dat"), quotes);
  const testing::RunResult result =
      testing::run_program(testing::quoxel_command(), dir.path, testing::frozen_clock_env());
  EXPECT_EQ(result.signal, 0);
  switch (c.ends) {
    case Ends::normally: EXPECT_EQ(result.exit_status, 0) << result.err; break;
    case Ends::in_the_trap: EXPECT_EQ(result.exit_status, 1) << result.err; break;
    case Ends::either: EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 1); break;
  }
  // Input bytes may include ESC: about 16 are expected among 4096 random ones. None may reach the
  // console, where it could start a terminal control sequence.
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  // A plain comparison inside EXPECT_TRUE keeps a failure from printing both strings, which can be
  // 100 MiB long.
  EXPECT_TRUE(read_file(dir.file("quoxel.cfg")) == config);
  EXPECT_TRUE(read_file(dir.file("quoxel.dat")) == quotes);
}

// The companions on the same files: quoxel-check reports or refuses them,
// quoxel-view shows each of them, within the memory bound and the bounds on
// their output, and neither changes a file.
TEST_P(HostileInput, CompanionsEndWithinTheirBounds) {
  const HostileCase& c = GetParam();
  ScratchDir dir;
  const std::string config = c.config();
  const std::string quotes = c.quotes();
  write_file(dir.file("quoxel.cfg"), config);
  write_file(dir.file("quoxel.dat"), quotes);
  const std::vector<std::string> env = testing::without_preload(testing::frozen_clock_env());
  const testing::RunResult check = testing::run_program(testing::bounded({QUOXEL_CHECK_BINARY}), dir.path, env);
  EXPECT_EQ(check.signal, 0);
  // The expected ending in the case is not consulted here, since it describes only the main
  // program.
  EXPECT_TRUE(check.exit_status >= 0 && check.exit_status <= 2) << check.exit_status << check.err;
  // The bound allows each finding four output bytes per byte of text, plus 512 for the rest. It
  // does not grow with the input, so echoing an overlong line whole would break it.
  EXPECT_LE(check.out.size(), max_board_findings * (4 * max_text_length + 512));
  EXPECT_EQ(check.out.find('\x1b'), std::string::npos);
  // The viewer must exit 0 on both files, even in cases where the main program ends in the trap.
  for (const char* name : {"quoxel.cfg", "quoxel.dat"}) {
    SCOPED_TRACE(name);
    const testing::RunResult view = testing::run_program(testing::bounded({QUOXEL_VIEW_BINARY, name}), dir.path, env);
    EXPECT_EQ(view.signal, 0);
    EXPECT_EQ(view.exit_status, 0) << view.err;
    EXPECT_LE(view.out.size(), view_render_limit);
  }
  // Checked after all three companion runs, so a change made by any of them shows here.
  EXPECT_TRUE(read_file(dir.file("quoxel.cfg")) == config);
  EXPECT_TRUE(read_file(dir.file("quoxel.dat")) == quotes);
}

// Each case runs once per TEST_P above. A hostile file is paired with an ordinary partner, so the
// outcome can be laid to one of the two. The last case is 100 << 20 = 104857600 bytes without a
// line end. Names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInput,
    ::testing::Values(
        HostileCase{"random_configuration", [] { return random_bytes(4096, 1); }, [] { return one_quote; },
                    Ends::either},
        HostileCase{"random_quotes", [] { return config_with_count("100"); }, [] { return random_bytes(1 << 20, 2); },
                    Ends::either},
        HostileCase{"configuration_line_of_40_kb", [] { return std::string(40960, 'x') + "\r\n"; },
                    [] { return one_quote; }, Ends::in_the_trap},
        HostileCase{"quote_line_of_40_kb", [] { return config_with_count("1"); },
                    [] { return "1:\r\n" + std::string(40960, 'q') + "\r\nx\r\n"; }, Ends::in_the_trap},
        HostileCase{"configuration_of_nuls", [] { return std::string(65536, '\0'); }, [] { return one_quote; },
                    Ends::in_the_trap},
        HostileCase{"quotes_of_nuls", [] { return config_with_count("1"); }, [] { return std::string(65536, '\0'); },
                    Ends::normally},
        HostileCase{"configuration_of_ctrl_z", [] { return std::string("\x1A"); }, [] { return one_quote; },
                    Ends::in_the_trap},
        HostileCase{"quotes_of_ctrl_z", [] { return config_with_count("1"); }, [] { return std::string(100, '\x1A'); },
                    Ends::normally},
        HostileCase{"board_name_of_1_mb", [] { return std::string(1 << 20, 'N') + "\r\n\r\nA\r\nB\r\n1\r\n"; },
                    [] { return one_quote; }, Ends::in_the_trap},
        HostileCase{"count_1e999", [] { return config_with_count("1e999"); }, [] { return one_quote; },
                    Ends::in_the_trap},
        HostileCase{"count_nan", [] { return config_with_count("nan"); }, [] { return one_quote; }, Ends::normally},
        HostileCase{"count_0x10", [] { return config_with_count("0x10"); }, [] { return one_quote; }, Ends::normally},
        HostileCase{"count_minus_32768_5", [] { return config_with_count("-32768.5"); }, [] { return one_quote; },
                    Ends::normally},
        HostileCase{"quote_file_of_one_100_mb_line", [] { return config_with_count("1"); },
                    [] { return std::string(100 << 20, 'w'); }, Ends::in_the_trap}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quoxel
