// SPDX-License-Identifier: MIT
// The replacement's decisions that do not depend on the platform: names of
// temporary files, the notice of a file written in place, the folders left
// to sync.
#include "base/file_replacement.h"

#include <algorithm>

#include "base/failure.h"

namespace quoxel {
namespace {

constexpr std::string_view temporary_prefix = ".quoxel-";
constexpr std::size_t temporary_digits = 10;

}  // namespace

bool is_replacement_temporary(std::string_view name) {
  if (name.size() < temporary_prefix.size() + 1 || name.front() != '.') return false;
  const std::size_t mark = name.rfind("quoxel-");
  if (mark == std::string_view::npos || name[mark - 1] != '.') return false;
  const std::string_view digits = name.substr(mark + 7);
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string next_temporary_name(std::uint64_t& pick) {
  // A 64-bit linear congruential step (Knuth's MMIX constants).
  pick = pick * 6364136223846793005ULL + 1442695040888963407ULL;
  std::string digits = std::to_string((pick >> 24) % 10'000'000'000ULL);
  digits.insert(0, temporary_digits - digits.size(), '0');
  return std::string(temporary_prefix) + digits;
}

std::string own_temporary_name(std::uint32_t account, int slot) {
  std::string digits = std::to_string(account);
  digits.insert(0, temporary_digits - digits.size(), '0');
  return std::string(temporary_prefix) + digits + static_cast<char>('0' + slot % 10);
}

std::string in_place_notice(const std::string& path, const char* why, int error) {
  return message_quote(path) + ": written in place, " + why + " (" + system_reason(error) + ")";
}

}  // namespace quoxel
