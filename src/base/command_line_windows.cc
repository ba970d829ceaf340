// SPDX-License-Identifier: MIT
#include "base/command_line_windows.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace quoxel {

// Converts the words to UTF-8 and passes command a null-terminated argv built from them. The
// strings belong to this call, so command's pointers last only until it returns.
int run_with_utf8_arguments(int argc, wchar_t** argv, const char* program, int (*command)(int argc, char** argv)) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) {
    const int length = static_cast<int>(std::wcslen(argv[i]));
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], length, nullptr, 0, nullptr, nullptr);
    // An empty word also gives size 0, so only a word with length counts as failed.
    if (size <= 0 && length > 0) {
      const std::string line = std::string(program) + ": argument " + std::to_string(i) + " is not valid UTF-16\r\n";
      DWORD written = 0;
      // Standard error has no failure of its own to report.
      (void)WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      return 2;
    }
    std::string word(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], length, word.data(), size, nullptr, nullptr);
    words.push_back(std::move(word));
  }
  // Pointers are taken once words is complete: growing the vector moves its strings, and short
  // ones may hold their bytes inside the object.
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return command(argc, pointers.data());
}

}  // namespace quoxel
