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
  for (const char* name : {"quoxel.cfg", "quoxel.dat"}) {
    testing::write_file(dir.file(name), testing::read_file(std::string(QUOXEL_EXAMPLES) + "/" + name));
  }
  ASSERT_EQ(testing::run_program(testing::quoxel_command(), dir.path, testing::frozen_clock_env()).exit_status, 0);
  const testing::RunResult render =
      testing::run_program({"ansilove", "-q", dir.file("QUOTES.ANS"), "-o", dir.file("screen.png")}, dir.path,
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
