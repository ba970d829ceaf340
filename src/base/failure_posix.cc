// SPDX-License-Identifier: MIT
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/failure.h"

namespace quoxel {

std::string system_reason(int error_number) { return std::strerror(error_number); }

bool standard_error_is_journal() {
  const char* const named = std::getenv("JOURNAL_STREAM");
  struct stat stream {};
  if (named == nullptr || ::fstat(STDERR_FILENO, &stream) != 0) return false;
  return journal_stream_names(named, stream.st_dev, stream.st_ino);
}

}  // namespace quoxel
