// SPDX-License-Identifier: MIT
#include "base/failure.h"

#include <gtest/gtest.h>

namespace quoxel {
namespace {

TEST(Notices, AreTakenOnceInOrder) {
  add_notice("first");
  add_notice("second");
  EXPECT_EQ(take_notices(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(take_notices().empty());
}

}  // namespace
}  // namespace quoxel
