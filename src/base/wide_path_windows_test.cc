// SPDX-License-Identifier: MIT
#include "base/wide_path_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace quoxel {
namespace {

// A full path is given its long form by its kind: a drive's path, a share,
// or one already in a long or device form, which stays as it is.
TEST(LongPathForm, OfAFullPathByItsKind) {
  const struct {
    const char* name;
    std::wstring full;
    std::wstring long_form;
  } cases[] = {
      {"a drive", L"C:\\BBS\\QUOTES.ASC", L"\\\\?\\C:\\BBS\\QUOTES.ASC"},
      {"a share", L"\\\\server\\bbs\\QUOTES.ASC", L"\\\\?\\UNC\\server\\bbs\\QUOTES.ASC"},
      {"already long", L"\\\\?\\C:\\BBS\\QUOTES.ASC", L"\\\\?\\C:\\BBS\\QUOTES.ASC"},
      {"already a long share", L"\\\\?\\UNC\\server\\bbs", L"\\\\?\\UNC\\server\\bbs"},
      {"a device", L"\\\\.\\NUL", L"\\\\.\\NUL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(long_form_of_full_path(c.full), c.long_form);
  }
}

// Only a name whose full form reaches MAX_PATH - 12 characters changes: it
// is made full (the current folder, "..", forward slashes) and long. Short
// names stay as written, so that NUL and relative names work as before.
TEST(LongPathForm, OnlyForNamesLongInFull) {
  const std::wstring folder(240, L'f');
  const std::wstring deep = L"C:\\" + folder + L"\\" + folder;
  const struct {
    const char* name;
    std::wstring path;
    std::wstring form;
  } cases[] = {
      {"short and relative", L"QUOTES.ASC", L"QUOTES.ASC"},
      {"short and full", L"C:\\BBS\\QUOTES.ASC", L"C:\\BBS\\QUOTES.ASC"},
      {"the NUL device", L"NUL", L"NUL"},
      {"just under the bound", L"C:\\" + std::wstring(MAX_PATH - 16, L'x'), L"C:\\" + std::wstring(MAX_PATH - 16, L'x')},
      {"at the bound", L"C:\\" + std::wstring(MAX_PATH - 15, L'x'), L"\\\\?\\C:\\" + std::wstring(MAX_PATH - 15, L'x')},
      {"long, with slashes and ..", L"C:/" + folder + L"/x/../" + folder + L"/QUOTES.ASC",
       L"\\\\?\\" + deep + L"\\QUOTES.ASC"},
      {"a long share", L"\\\\server\\bbs\\" + folder + L"\\" + folder,
       L"\\\\?\\UNC\\server\\bbs\\" + folder + L"\\" + folder},
      {"already long", L"\\\\?\\" + deep, L"\\\\?\\" + deep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(long_path_form(c.path), c.form);
  }
}

// A long relative name is made full against the current folder.
TEST(LongPathForm, LongRelativeNameFromTheCurrentFolder) {
  wchar_t here[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, here);
  ASSERT_GT(length, 0u);
  std::wstring folder(here, length);
  if (!folder.ends_with(L'\\')) folder += L'\\';
  const std::wstring name = std::wstring(150, 'a') + L"\\" + std::wstring(150, 'b');
  EXPECT_EQ(long_path_form(name), long_form_of_full_path(folder + name));
  EXPECT_TRUE(long_path_form(name).starts_with(L"\\\\?\\"));
}

}  // namespace
}  // namespace quoxel
