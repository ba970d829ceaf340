// The built program end to end, with the clock frozen by faketime.
#include <gtest/gtest.h>

#include "expected_screens.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::same_bytes;
using testing::write_file;

const char* const cedar_config =
    "Cedar Hollow Exchange\r\nspare line\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n";
const char* const cedar_quotes =
    "Sayings for the board\r\n1:\r\nSlow water\r\nstill fills the well.\r\n  2:\r\n   Deep roots  \r\n"
    "outlast the storm.\r\n2:\r\nSecond entry two,\r\nline two.\r\n3:\r\n";

testing::RunResult run_quoxel_in(const ScratchDir& dir) {
  return testing::run_program(testing::quoxel_at("1995-03-05 12:00:00"), dir.path, testing::frozen_clock_env());
}

TEST(Run, WritesBothWorkedExampleScreens) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), cedar_config);
  write_file(dir.file("quoxel.dat"), cedar_quotes);
  const testing::RunResult result = run_quoxel_in(dir);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(same_bytes(testing::expected_mono_screen(testing::cedar_hollow()), read_file(dir.file("QUOTES.ASC"))));
  EXPECT_TRUE(same_bytes(testing::expected_ansi_screen(testing::cedar_hollow()), read_file(dir.file("QUOTES.ANS"))));
  EXPECT_EQ(read_file(dir.file("quoxel.cfg")), cedar_config);
  EXPECT_EQ(read_file(dir.file("quoxel.dat")), cedar_quotes);
}

TEST(Run, FailuresLeaveEarlierScreensAlone) {
  struct Case {
    const char* name;
    const char* config;  // nullptr: no quoxel.cfg
    const char* quotes;
    const char* reason;  // part of the line on standard error
  } const cases[] = {
      {"no configuration", nullptr, cedar_quotes, "cannot open quoxel.cfg for reading"},
      {"four lines", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n", cedar_quotes, "quoxel.cfg"},
      {"count out of range", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n40000\r\n", cedar_quotes, "40000"},
      {"key on the last line", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n", "x\r\n1:\r\n", "quoxel.dat"},
      {"no quote file", "b\r\nx\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n", nullptr, "quoxel.dat"},
      {"MONO path unopenable", "b\r\nx\r\nnowhere/QUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n", cedar_quotes,
       "nowhere/QUOTES.ASC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.config) write_file(dir.file("quoxel.cfg"), c.config);
    if (c.quotes) write_file(dir.file("quoxel.dat"), c.quotes);
    write_file(dir.file("QUOTES.ASC"), "yesterday's mono");
    write_file(dir.file("QUOTES.ANS"), "yesterday's ansi");
    const testing::RunResult result = run_quoxel_in(dir);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "yesterday's mono");
    EXPECT_EQ(read_file(dir.file("QUOTES.ANS")), "yesterday's ansi");
  }
}

TEST(Run, AnsiPathUnopenableLeavesTheMonoScreenComplete) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), "Cedar Hollow Exchange\r\n\r\nQUOTES.ASC\r\nnowhere/QUOTES.ANS\r\n0\r\n");
  write_file(dir.file("quoxel.dat"), cedar_quotes);
  const testing::RunResult result = run_quoxel_in(dir);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(same_bytes(testing::expected_mono_screen(testing::cedar_hollow()), read_file(dir.file("QUOTES.ASC"))));
}

}  // namespace
}  // namespace quoxel
