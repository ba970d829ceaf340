// SPDX-License-Identifier: MIT
#include "base/failure.h"

#include <utility>

namespace quoxel {
namespace {

std::vector<std::string>& notices() {
  static std::vector<std::string> kept;
  return kept;
}

}  // namespace

void fail(std::string action, std::string path, std::string reason) {
  throw Failure{std::move(action), std::move(path), std::move(reason)};
}

void fail_errno(std::string action, std::string path, int error_number) {
  fail(std::move(action), std::move(path), system_reason(error_number));
}

std::string describe(const Failure& failure) {
  return "cannot " + failure.action + ": " + failure.reason;
}

void add_notice(std::string line) { notices().push_back(std::move(line)); }

std::vector<std::string> take_notices() { return std::exchange(notices(), {}); }

}  // namespace quoxel
