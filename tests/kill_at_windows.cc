// SPDX-License-Identifier: MIT
// A helper for the by-hand kill runs under wine (scripts/windows-kill-check):
// starts a program and ends it with TerminateProcess, as Task Manager's End
// task does, at a chosen microsecond after its start, measured with
// QueryPerformanceCounter and a busy wait:
//
//   kill_at MICROSECONDS PROGRAM [ARG]...
//
// Its exit code is the program's: 99 where the kill came first. A program
// that ends first is told on standard error, with how long it ran.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::wstring quoted(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  for (wchar_t c : word) {
    if (c == L'"') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fwprintf(stderr, L"usage: kill_at MICROSECONDS PROGRAM [ARG]...\n");
    return 2;
  }
  const long long at = std::wcstoll(argv[1], nullptr, 10);
  std::wstring command;
  for (int i = 2; i < argc; ++i) command += (command.empty() ? L"" : L" ") + quoted(argv[i]);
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
  const long long due = start.QuadPart + at * frequency.QuadPart / 1'000'000;
  for (;;) {
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
      LARGE_INTEGER end{};
      QueryPerformanceCounter(&end);
      std::fwprintf(stderr, L"kill_at: ended by itself after %lld us\n",
                    (end.QuadPart - start.QuadPart) * 1'000'000 / frequency.QuadPart);
      break;
    }
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    if (now.QuadPart >= due) {
      TerminateProcess(process.hProcess, 99);
      break;
    }
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
