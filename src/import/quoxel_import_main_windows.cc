// SPDX-License-Identifier: MIT
// quoxel-import for Windows: the command line's words are UTF-16, and reach
// the command as UTF-8, so that a file or a folder named with é is found.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "import/import_command.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) {
    const int length = static_cast<int>(wcslen(argv[i]));
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], length, nullptr, 0, nullptr, nullptr);
    if (size <= 0 && length > 0) {
      std::fprintf(stderr, "quoxel-import: argument %d is not valid UTF-16\n", i);
      return 2;
    }
    std::string word(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], length, word.data(), size, nullptr, nullptr);
    words.push_back(std::move(word));
  }
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return quoxel::run_import_command(argc, pointers.data());
}
