// SPDX-License-Identifier: MIT
#include "input/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::write_file;

TEST(ReadConfig, WorkedExample) {
  ScratchDir dir;
  // Six lines on purpose: only five are read, so what follows the count must not matter.
  write_file(dir.file("quoxel.cfg"),
             "Cedar Hollow Exchange\r\nspare line\r\nD:\\BOARD\\DISPLAY\\QUOTES.ASC\r\n"
             "D:\\BOARD\\DISPLAY\\QUOTES.ANS\r\n365\r\nextra line\r\n");
  const Config config = read_config(dir.file("quoxel.cfg"));
  EXPECT_EQ(config.board_name, "Cedar Hollow Exchange");
  EXPECT_EQ(config.mono_path, "D:\\BOARD\\DISPLAY\\QUOTES.ASC");
  EXPECT_EQ(config.ansi_path, "D:\\BOARD\\DISPLAY\\QUOTES.ANS");
  EXPECT_EQ(config.quote_count, 365);
}

// A count line that is empty or holds only words gives 0 and is no failure, and text after the
// digits is ignored. Halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14. The last
// line needs no line end when it has a number.
TEST(ReadConfig, ValuesAreTakenAsTheyStand) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string board_name;
    std::string mono_path;
    int quote_count;
  } const cases[] = {
      {"empty name and count", "\r\n\r\nm\r\na\r\n\r\n", "", "m", 0},
      {"spaces kept", "  Board  \r\nx\r\n m \r\na\r\n12 quotes\r\n", "  Board  ", " m ", 12},
      {"half rounds to even", "b\r\n\r\nm\r\na\r\n12.5\r\n", "b", "m", 12},
      {"half rounds up to even", "b\r\n\r\nm\r\na\r\n13.5\r\n", "b", "m", 14},
      {"Ctrl-Z after line 5", "b\r\n\r\nm\r\na\r\n7\r\n\x1A junk", "b", "m", 7},
      {"words for a count", "b\r\n\r\nm\r\na\r\nmany\r\n", "b", "m", 0},
      {"no line end on line 5", "b\r\n\r\nm\r\na\r\n9", "b", "m", 9},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file("quoxel.cfg"), c.bytes);
    const Config config = read_config(dir.file("quoxel.cfg"));
    EXPECT_EQ(config.board_name, c.board_name);
    EXPECT_EQ(config.mono_path, c.mono_path);
    EXPECT_EQ(config.quote_count, c.quote_count);
  }
}

TEST(ReadConfig, FaultsFail) {
  struct Case {
    const char* name;
    std::string bytes;
    bool says_lf_alone;  // a notice tells why the lines ran together
  } const cases[] = {
      {"empty file", "", false},
      {"four lines", "b\r\nx\r\nm\r\na\r\n", false},
      {"count out of range", "b\r\nx\r\nm\r\na\r\n40000\r\n", false},
      {"spaces for a count, no line end", "b\r\nx\r\nm\r\na\r\n   ", false},
      {"LF line ends read as one line", "b\nx\nm\na\n5\n", true},
      {"Ctrl-Z inside line 3", "b\r\nx\r\nm\x1A\r\na\r\n5\r\n", false},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file("quoxel.cfg"), c.bytes);
    EXPECT_THROW(read_config(dir.file("quoxel.cfg")), Failure);
    // The LF row expects one notice and the row after it none, so take_notices has to clear what
    // it returns.
    const std::vector<std::string> notices = take_notices();
    EXPECT_EQ(notices.size(), c.says_lf_alone ? 1u : 0u);
    // EXPECT_EQ does not stop the test, so an empty list must be kept from notices[0] here.
    if (c.says_lf_alone && !notices.empty()) {
      EXPECT_NE(notices[0].find("LF alone"), std::string::npos) << notices[0];
    }
  }
  EXPECT_THROW(read_config(dir.file("absent.cfg")), Failure);
}

}  // namespace
}  // namespace quoxel
