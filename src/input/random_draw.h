// The run's random generator: seeded once from the time of day, drawn from
// once. Same seed, same draw.
#pragma once

#include <cstdint>

namespace quoxel {

struct RandomGenerator {
  std::uint64_t state = 0;
};

// A generator seeded with the time of day in seconds since midnight; only
// the hundredths of a second count.
RandomGenerator seed_generator(double seconds_since_midnight);

// A value in [0, 1), never 1, with 24 significant bits so that it is exact
// in single precision.
float draw_unit(RandomGenerator& generator);

}  // namespace quoxel
