// SPDX-License-Identifier: MIT
// The helpers that every platform shares; scratch folders are made and
// programs run by test_support_posix.cc and test_support_windows.cc.
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quoxel::testing {

ScratchDir::~ScratchDir() {
  // Every filesystem call here reports into this code instead of throwing, since an exception
  // leaving a destructor would end the whole test run.
  std::error_code ignored;
  // Give back write rights first so that read-only fixtures go too.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // A link to a folder is passed over, because the change of rights would follow it to a target
    // that may lie outside the scratch folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      // The walk names a folder before it enters it, so the rights added here are in place when
      // the next increment opens it.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path, ignored);
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, the same as an empty file; file_exists tells
// the two apart.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<FaultCall> read_calls(const std::string& log) {
  std::vector<FaultCall> calls;
  std::istringstream in(read_file(log));
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    // Only the first two spaces split the line, so "open -1 a b" gives "open", "-1" and "a b";
    // without a second space the detail is empty.
    calls.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                     second == std::string::npos ? "" : line.substr(second + 1)});
  }
  return calls;
}

std::string visible(std::string_view bytes) {
  std::string shown;
  // Taken as unsigned so that 0xC9 compares above 0x7E and prints as \xC9, not as a negative
  // number.
  for (unsigned char b : bytes) {
    if (b == 0x1B) {
      shown += "ESC";
    } else if (b == '\r') {
      shown += "\\r";
    } else if (b == '\n') {
      shown += "\\n";
    } else if (b == '\\') {
      // Doubled, so that a backslash in the data cannot pass for the start of an escape.
      shown += "\\\\";
    } else if (b < 0x20 || b > 0x7E) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      shown += hex;
    } else {
      shown += static_cast<char>(b);
    }
  }
  return shown;
}

::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // Offset 40 shows bytes 24 to 71 of each side; below 16 the subtraction would wrap around.
  const std::size_t from = at < 16 ? 0 : at - 16;
  return ::testing::AssertionFailure()
         << "bytes differ at offset " << at << " (expected " << expected.size() << " bytes, got "
         << actual.size() << ")\n  expected: ..." << visible(expected.substr(from, 48)) << "\n  actual:   ..."
         << visible(actual.substr(std::min(from, actual.size()), 48));
}

std::string repeat(std::size_t count, char byte) { return std::string(count, byte); }

std::string bytes_of(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // The directory iterator promises no order, so sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quoxel::testing
