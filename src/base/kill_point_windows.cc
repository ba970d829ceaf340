// SPDX-License-Identifier: MIT
#include "base/kill_point_windows.h"

#include <windows.h>

#include <cwchar>

namespace quoxel {
namespace {

// The chosen step, read once: 0 when none is (or the value is no number).
long chosen_step() {
  wchar_t text[16] = {};
  const DWORD length = GetEnvironmentVariableW(L"QUOXEL_TEST_KILL_AT", text, 16);
  if (length == 0 || length >= 16) return 0;
  wchar_t* end = nullptr;
  const long step = std::wcstol(text, &end, 10);
  return end && *end == L'\0' && step > 0 ? step : 0;
}

}  // namespace

void kill_point() {
  static const long chosen = chosen_step();
  static long passed = 0;
  if (chosen > 0 && ++passed == chosen) {
    TerminateProcess(GetCurrentProcess(), kill_point_exit_code);
    for (;;) Sleep(INFINITE);
  }
}

}  // namespace quoxel
