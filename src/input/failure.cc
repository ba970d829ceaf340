/*
 * Builds and throws Failure, with fail_errno going through fail, and words one for display;
 * describe leaves path out, so action has to name the file.
 */
#include "input/failure.h"

#include <cstring>
#include <utility>

namespace quoxel {

void fail(std::string action, std::string path, std::string reason) {
  throw Failure{std::move(action), std::move(path), std::move(reason)};
}

void fail_errno(std::string action, std::string path, int error_number) {
  fail(std::move(action), std::move(path), std::strerror(error_number));
}

std::string describe(const Failure& failure) {
  return "cannot " + failure.action + ": " + failure.reason;
}

}  // namespace quoxel
