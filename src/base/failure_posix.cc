// SPDX-License-Identifier: MIT
#include <cstring>

#include "base/failure.h"

namespace quoxel {

std::string system_reason(int error_number) { return std::strerror(error_number); }

}  // namespace quoxel
