// The one way this program fails: a Failure is thrown where the fault is
// found and caught only by the run sequence.
#pragma once

#include <string>

namespace quoxel {

struct Failure {
  std::string action;  // what was being done, e.g. "open quoxel.cfg for reading"
  std::string path;    // the file concerned, as the program named it
  std::string reason;  // the system's reason (strerror) or the rule broken
};

// Throws Failure{action, path, reason}.
[[noreturn]] void fail(std::string action, std::string path, std::string reason);

// Throws Failure with strerror(error_number) as the reason.
[[noreturn]] void fail_errno(std::string action, std::string path, int error_number);

// "cannot <action>: <reason>", the one line shown for a failure.
std::string describe(const Failure& failure);

}  // namespace quoxel
