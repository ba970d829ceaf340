// SPDX-License-Identifier: MIT
#include <windows.h>

#include "base/failure.h"

namespace quoxel {

std::string system_reason(int error_number) {
  const DWORD error = static_cast<DWORD>(error_number);
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (length > 0 && text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (size > 0) {
      reason.resize(static_cast<std::size_t>(size));
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), reason.data(), size, nullptr, nullptr);
    }
  }
  if (text) LocalFree(text);
  // The system's messages end in ". " or ".\r\n"; a reason line goes on.
  while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  // One line: a message of several keeps its lines apart by a space.
  for (char& byte : reason) {
    if (byte == '\r' || byte == '\n') byte = ' ';
  }
  if (reason.empty()) reason = "Windows error " + std::to_string(error);
  return reason;
}

// Windows has no journal.
bool standard_error_is_journal() { return false; }

}  // namespace quoxel
