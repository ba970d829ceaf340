// SPDX-License-Identifier: MIT
// quoxel-check for Windows: the command line's words are UTF-16, and reach
// the command as UTF-8, so that a folder named with é is found.
#include <windows.h>

#include <string>
#include <vector>

#include "check/board_access.h"
#include "check/check_command.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) {
    const int length = static_cast<int>(wcslen(argv[i]));
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], length, nullptr, 0, nullptr, nullptr);
    if (size <= 0 && length > 0) {
      quoxel::write_error_line("quoxel-check: argument " + std::to_string(i) + " is not valid UTF-16");
      return 2;
    }
    std::string word(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], length, word.data(), size, nullptr, nullptr);
    words.push_back(std::move(word));
  }
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return quoxel::run_check_command(argc, pointers.data());
}
