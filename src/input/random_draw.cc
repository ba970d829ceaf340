#include "input/random_draw.h"

#include <cmath>

namespace quoxel {

RandomGenerator seed_generator(double seconds_since_midnight) {
  const auto hundredths = static_cast<std::uint64_t>(std::llround(seconds_since_midnight * 100.0));
  return RandomGenerator{hundredths};
}

float draw_unit(RandomGenerator& generator) {
  // splitmix64: every seed, even 0, gives a well-mixed output at once.
  std::uint64_t z = (generator.state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<float>(z >> 40) * 0x1p-24f;  // top 24 bits
}

}  // namespace quoxel
