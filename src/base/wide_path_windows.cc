// SPDX-License-Identifier: MIT
#include "base/wide_path_windows.h"

#include <windows.h>

namespace quoxel {

namespace {

// Turns narrow names into UTF-16 and gives the long ones a prefix that lifts the classic limit.
// Both decoders end in long_path_form, which measures the full path but returns a short name as
// written; full_wide_path returns the full path for short names too. Failures come back as an
// empty string or the unchanged path.
constexpr UINT code_page_437 = 437;
// 260 - 12 = 248 characters, without the terminating null.
constexpr std::size_t long_from = MAX_PATH - 12;

// The full path of wide, or "" when GetFullPathNameW fails.
std::wstring full_of(const std::wstring& wide) {
  // This call counts the terminating null, the next one does not: "C:\A" gives 5, then 4. So got
  // >= size means that the path grew in between.
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return {};
  full.resize(got);
  return full;
}

bool in_long_or_device_form(const std::wstring& path) {
  return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\") || path.starts_with(L"\\??\\");
}

}  // namespace

std::wstring long_form_of_full_path(const std::wstring& full) {
  // Must come before the share test, since these forms may begin with two backslashes as well.
  if (in_long_or_device_form(full)) return full;
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return full;
}

std::wstring long_path_form(const std::wstring& path) {
  if (path.empty() || in_long_or_device_form(path)) return path;
  // Every name is made full first: a short relative one can be long in a
  // deep folder.
  const std::wstring full = full_of(path);
  // A failed full_of gives size 0, so the path also goes back as written.
  if (full.size() < long_from) return path;
  return long_form_of_full_path(full);
}

std::wstring wide_utf8_name(const std::string& name) {
  if (name.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), nullptr, 0);
  // With MB_ERR_INVALID_CHARS, bytes that are not UTF-8 give 0 here.
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), wide.data(), size);
  return long_path_form(wide);
}

std::wstring wide_path(const std::string& path) {
  if (path.empty()) return {};
  const int size = MultiByteToWideChar(code_page_437, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page_437, 0, path.data(), static_cast<int>(path.size()), wide.data(), size);
  return long_path_form(wide);
}

std::wstring full_wide_path(const std::string& path) {
  const std::wstring wide = wide_path(path);
  // wide_path may already have made it long.
  if (wide.empty() || in_long_or_device_form(wide)) return wide;
  const std::wstring full = full_of(wide);
  if (full.empty()) return wide;
  return full.size() < long_from ? full : long_form_of_full_path(full);
}

}  // namespace quoxel
