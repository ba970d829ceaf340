#include "input/random_draw.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quoxel {
namespace {

TEST(RandomDraw, SameSeedSameValue) {
  for (double seconds : {0.0, 0.01, 45296.78, 86399.99}) {
    RandomGenerator a = seed_generator(seconds);
    RandomGenerator b = seed_generator(seconds);
    EXPECT_EQ(draw_unit(a), draw_unit(b)) << seconds;
  }
}

TEST(RandomDraw, ValuesAreExactSinglePrecisionBelowOne) {
  double sum = 0;
  const int draws = 100000;
  for (int hundredths = 0; hundredths < draws; ++hundredths) {
    RandomGenerator generator = seed_generator(hundredths / 100.0);
    const float u = draw_unit(generator);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    const float scaled = u * 0x1p24f;
    ASSERT_EQ(scaled, std::floor(scaled)) << "more than 24 bits";
    sum += u;
  }
  // Seeds a hundredth apart must not give clustered first draws.
  EXPECT_NEAR(sum / draws, 0.5, 0.01);
}

}  // namespace
}  // namespace quoxel
