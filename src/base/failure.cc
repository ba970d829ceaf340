// SPDX-License-Identifier: MIT
#include "base/failure.h"

#include <cstdio>
#include <utility>

namespace quoxel {
namespace {

std::vector<std::string>& notices() {
  static std::vector<std::string> kept;
  return kept;
}

bool plain_byte(unsigned char b) { return b > 0x20 && b < 0x7F && b != '\'' && b != '\\' && b != '"'; }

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

void add_notice(std::string line) { notices().push_back(std::move(line)); }

std::vector<std::string> take_notices() { return std::exchange(notices(), {}); }

}  // namespace quoxel
