// SPDX-License-Identifier: MIT
// A word of a Windows command line, for the test tools that start a
// program with CreateProcessW.
#pragma once

#include <string>

namespace quoxel::testing {

// word as the C runtime's parser reads it back: as it stands where it has
// no space, tab or quote, otherwise in quotes with each quote escaped.
inline std::wstring quoted(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  for (wchar_t c : word) {
    if (c == L'"') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

}  // namespace quoxel::testing
