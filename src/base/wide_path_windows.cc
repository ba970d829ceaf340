// SPDX-License-Identifier: MIT
#include "base/wide_path_windows.h"

#include <windows.h>

namespace quoxel {

namespace {
constexpr UINT code_page_437 = 437;
}  // namespace

std::wstring wide_utf8_name(const std::string& name) {
  if (name.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), wide.data(), size);
  return wide;
}

std::wstring wide_path(const std::string& path) {
  if (path.empty()) return {};
  const int size = MultiByteToWideChar(code_page_437, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page_437, 0, path.data(), static_cast<int>(path.size()), wide.data(), size);
  return wide;
}

std::wstring full_wide_path(const std::string& path) {
  const std::wstring wide = wide_path(path);
  if (wide.empty()) return wide;
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return wide;
  full.resize(got);
  return full;
}

}  // namespace quoxel
