// SPDX-License-Identifier: MIT
#include "base/failure.h"

#include <charconv>
#include <utility>

namespace quoxel {
namespace {

// Raises failures as three separate strings, words them for standard error, and recognises the
// journal's stream by its numbers. Notices gather in one list shared by the whole process, created
// on first use, until they are taken.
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
  // The path is left out, so the action has to name the file itself if the reader is to see it.
  return "cannot " + failure.action + ": " + failure.reason;
}

std::string_view priority_prefix(LinePriority priority, bool to_journal) {
  if (!to_journal) return {};
  return priority == LinePriority::failure ? "<3>" : "<5>";
}

bool journal_stream_names(std::string_view value, unsigned long long device, unsigned long long inode) {
  // Each call eats the digits it read from the front of value: "8:1234" becomes ":1234", and after
  // the colon is dropped, "1234" becomes empty. A sign, a leading space or a number too large
  // fails.
  const auto number = [&value](unsigned long long& parsed) {
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, parsed);
    if (error != std::errc() || stop == value.data()) return false;
    value.remove_prefix(static_cast<std::size_t>(stop - value.data()));
    return true;
  };
  unsigned long long named_device = 0;
  unsigned long long named_inode = 0;
  if (!number(named_device) || !value.starts_with(':')) return false;
  value.remove_prefix(1);
  // Anything left after the inode refuses the whole value, so "8:1234x" names no stream.
  if (!number(named_inode) || !value.empty()) return false;
  return named_device == device && named_inode == inode;
}

void add_notice(std::string line) { notices().push_back(std::move(line)); }

std::vector<std::string> take_notices() { return std::exchange(notices(), {}); }

}  // namespace quoxel
