// SPDX-License-Identifier: MIT
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/failure.h"

namespace quoxel {
namespace {

// Shapes and writes message text on POSIX systems. A name stays bare only when plain_byte accepts
// each of its bytes; otherwise message_quote wraps and escapes it, so a finished line holds
// printable ASCII for that name. The journal check and the line writer both concern standard
// error.
bool plain_byte(unsigned char b) { return b > 0x20 && b < 0x7F && b != '\'' && b != '\\' && b != '"'; }

}  // namespace

std::string system_reason(int error_number) { return std::strerror(error_number); }

bool standard_error_is_journal() {
  const char* const named = std::getenv("JOURNAL_STREAM");
  struct stat stream {};
  // The variable is inherited even when standard error has since been redirected, so the stream
  // really open there has to be compared with it.
  if (named == nullptr || ::fstat(STDERR_FILENO, &stream) != 0) return false;
  return journal_stream_names(named, stream.st_dev, stream.st_ino);
}

std::string message_quote(std::string_view bytes) {
  bool plain = !bytes.empty();
  for (unsigned char b : bytes) plain = plain && plain_byte(b);
  if (plain) return std::string(bytes);
  std::string shown = "'";
  for (unsigned char b : bytes) {
    if (b == '\'' || b == '\\') {
      shown += '\\';
      shown += static_cast<char>(b);
    } else if (b >= 0x20 && b < 0x7F) {
      shown += static_cast<char>(b);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      shown += hex;
    }
  }
  return shown + "'";
}

void write_message_line(std::string_view line) {
  std::string whole(line);
  whole += '\n';
  // Through stdio, unbuffered on standard error: one write for the line.
  (void)std::fwrite(whole.data(), 1, whole.size(), stderr);
}

}  // namespace quoxel
