// SPDX-License-Identifier: MIT
// ansilove, the renderer of the BBS art world, renders the ANSI screen that
// the program writes: 80 columns of 8 pixels, 21 rows of 16.
#include <gtest/gtest.h>

#include "test_support.h"

namespace quoxel {
namespace {

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

TEST(Picture, AnsiloveRendersTheAnsiScreen) {
  testing::ScratchDir dir;
  const std::string ansi = testing::run_example_board(dir);
  const testing::RunResult render =
      testing::run_program({"ansilove", "-q", ansi, "-o", dir.file("screen.png")}, dir.path,
                           {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(render.exit_status, 0) << render.out << render.err;
  const std::string png = testing::read_file(dir.file("screen.png"));
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(big_endian(png, 16), 640u);
  EXPECT_EQ(big_endian(png, 20), 21u * 16u);
}

}  // namespace
}  // namespace quoxel
