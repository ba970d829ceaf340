// SPDX-License-Identifier: MIT
// A helper for the by-hand kill runs under wine (scripts/windows-kill-check):
// starts a program and ends it with TerminateProcess, as Task Manager's End
// task does, at a chosen microsecond after its start, measured with
// QueryPerformanceCounter and a busy wait:
//
//   kill_at [--after NAME] MICROSECONDS PROGRAM [ARG]...
//
// With --after, the microseconds count from the moment a file NAME first
// shows in the current folder (an import's journal), looked for in the
// same busy loop. Its exit code is the program's: 99 where the kill came
// first. A program that ends first is told on standard error, with how
// long it ran (from the start, or from NAME's showing).
#include <windows.h>

#include <cwchar>
#include <string>

#include "command_word_windows.h"

using quoxel::testing::quoted;

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  std::wstring after;
  if (argc > 2 && std::wstring(argv[1]) == L"--after") {
    after = argv[2];
    first = 3;
  }
  if (argc < first + 2) {
    std::fwprintf(stderr, L"usage: kill_at [--after NAME] MICROSECONDS PROGRAM [ARG]...\n");
    return 2;
  }
  const long long at = std::wcstoll(argv[first], nullptr, 10);
  std::wstring command;
  for (int i = first + 1; i < argc; ++i) command += (command.empty() ? L"" : L" ") + quoted(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  LARGE_INTEGER frequency{};
  LARGE_INTEGER start{};
  QueryPerformanceFrequency(&frequency);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fwprintf(stderr, L"kill_at: cannot start the program: error %lu\n", GetLastError());
    return 2;
  }
  QueryPerformanceCounter(&start);
  long long due = start.QuadPart + at * frequency.QuadPart / 1'000'000;
  bool counting = after.empty();
  for (;;) {
    if (!counting && GetFileAttributesW(after.c_str()) != INVALID_FILE_ATTRIBUTES) {
      counting = true;
      QueryPerformanceCounter(&start);
      due = start.QuadPart + at * frequency.QuadPart / 1'000'000;
    }
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
      LARGE_INTEGER end{};
      QueryPerformanceCounter(&end);
      std::fwprintf(stderr, counting ? L"kill_at: ended by itself after %lld us\n" : L"kill_at: ended by itself, %lld us, before NAME showed\n",
                    (end.QuadPart - start.QuadPart) * 1'000'000 / frequency.QuadPart);
      break;
    }
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    if (counting && now.QuadPart >= due) {
      TerminateProcess(process.hProcess, 99);
      break;
    }
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
