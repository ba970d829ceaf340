// SPDX-License-Identifier: MIT
// A test helper for Windows (run under wine on a pseudo-terminal): starts a
// program on its own console, acts on it at given moments, and writes what
// it saw to a report file for the tests on the Linux side to compare:
//
//   console_probe REPORT [--after TEXT] [--read-at MS] [--key KEY]
//                 [--key-at MS] [--key-before KEY] [--ctrl-c-at MS]
//                 [--kill-at MS] [--hold FILE] [--release-at MS]
//                 [--ctrl-c-when FILE]
//                 -- PROGRAM [ARG]...
//
// --after       counts every MS below from the moment TEXT first shows in
//               the console's window (looked for every 5 ms), not from the
//               program's start, which a loaded machine makes late by
//               seconds; nothing is done until then
// --read-at     reads the console's 80 x 25 cells at MS after the start
//               (without it: once the program has ended)
// --key-at      types KEY (given by --key; "k" without it) into the
//               console's input queue, as a keyboard would: a key-down
//               record, then its key-up
// --key-before  types KEY before the program starts
//
// KEY is "k" (the letter), "shift", "ctrl", "alt" or "caps" (pressed alone),
// or "release" (the key-up record of "k" alone, with no key-down).
// --ctrl-c-at   sends Ctrl-C to every process on the console (not itself)
// --ctrl-c-when sends it once FILE shows in the current folder (an
//               import's journal: its commit under way); a held file
//               without --release-at is then let go 500 ms later
// --kill-at     ends the program with TerminateProcess
// --hold        opens FILE before the start, sharing only its reading, as a
//               board node showing a screen would; --release-at closes it
//
// The report: "exit HEX", "seconds S", "after S" (from TEXT shown to the
// end; -1 when it never showed), "cursor ROW COLUMN", "attributes
// BEFORE AFTER" (hex), "queued KEYS" (key-down characters still queued),
// "key-downs N" (key-down records still queued), then for each of 25 rows
// "text ROW UTF-8" and "colors ROW HEX...".
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "command_word_windows.h"

using quoxel::testing::quoted;

namespace {

constexpr int rows = 25;
constexpr int columns = 80;

struct Plan {
  std::wstring report;
  long read_at = -1;
  long key_at = -1;
  long ctrl_c_at = -1;
  long kill_at = -1;
  long release_at = -1;
  std::wstring key = L"k";
  std::wstring key_before;
  std::wstring hold;
  std::wstring ctrl_c_when;
  std::wstring after;
  std::wstring command;
};

BOOL WINAPI stay_alive(DWORD) { return TRUE; }

std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
  return out;
}

struct Picture {
  bool taken = false;
  std::vector<CHAR_INFO> cells = std::vector<CHAR_INFO>(rows * columns);
};

void read_picture(HANDLE out, Picture& picture) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  SMALL_RECT region{info.srWindow.Left, info.srWindow.Top, static_cast<SHORT>(info.srWindow.Left + columns - 1),
                    static_cast<SHORT>(info.srWindow.Top + rows - 1)};
  if (ReadConsoleOutputW(out, picture.cells.data(), COORD{columns, rows}, COORD{0, 0}, &region)) {
    picture.taken = true;
  }
}

// True when text shows on one row of the console's window.
bool shows(HANDLE out, const std::wstring& text) {
  Picture picture;
  read_picture(out, picture);
  if (!picture.taken) return false;
  for (int row = 0; row < rows; ++row) {
    std::wstring line;
    for (int column = 0; column < columns; ++column) {
      line += picture.cells[static_cast<std::size_t>(row * columns + column)].Char.UnicodeChar;
    }
    if (line.find(text) != std::wstring::npos) return true;
  }
  return false;
}

struct KeyRecord {
  const wchar_t* name;
  WORD virtual_key;
  wchar_t character;
  DWORD state_down;  // dwControlKeyState while the key is down
  DWORD state_up;    // and once it is up
  bool down;         // a key-down record first (all but "release")
};

constexpr KeyRecord key_records[] = {
    {L"k", 'K', L'k', 0, 0, true},
    {L"shift", VK_SHIFT, 0, SHIFT_PRESSED, 0, true},
    {L"ctrl", VK_CONTROL, 0, LEFT_CTRL_PRESSED, 0, true},
    {L"alt", VK_MENU, 0, LEFT_ALT_PRESSED, 0, true},
    {L"caps", VK_CAPITAL, 0, CAPSLOCK_ON, CAPSLOCK_ON, true},
    {L"release", 'K', L'k', 0, 0, false},
};

const KeyRecord* key_named(const std::wstring& name) {
  for (const KeyRecord& key : key_records) {
    if (name == key.name) return &key;
  }
  return nullptr;
}

void type_key(HANDLE in, const KeyRecord& key) {
  INPUT_RECORD records[2]{};
  for (int i = 0; i < 2; ++i) {
    KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
    records[i].EventType = KEY_EVENT;
    event.bKeyDown = i == 0;
    event.wRepeatCount = 1;
    event.wVirtualKeyCode = key.virtual_key;
    event.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(key.virtual_key, MAPVK_VK_TO_VSC));
    event.uChar.UnicodeChar = key.character;
    event.dwControlKeyState = i == 0 ? key.state_down : key.state_up;
  }
  DWORD written = 0;
  if (key.down) {
    WriteConsoleInputW(in, records, 2, &written);
  } else {
    WriteConsoleInputW(in, records + 1, 1, &written);
  }
}

DWORD queued_key_downs(HANDLE in) {
  DWORD count = 0;
  if (!GetNumberOfConsoleInputEvents(in, &count) || count == 0) return 0;
  std::vector<INPUT_RECORD> records(count);
  DWORD seen = 0;
  if (!PeekConsoleInputW(in, records.data(), count, &seen)) return 0;
  DWORD downs = 0;
  for (DWORD i = 0; i < seen; ++i) {
    if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) ++downs;
  }
  return downs;
}

std::wstring queued_keys(HANDLE in) {
  DWORD count = 0;
  if (!GetNumberOfConsoleInputEvents(in, &count) || count == 0) return {};
  std::vector<INPUT_RECORD> records(count);
  DWORD seen = 0;
  if (!PeekConsoleInputW(in, records.data(), count, &seen)) return {};
  std::wstring keys;
  for (DWORD i = 0; i < seen; ++i) {
    const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar) keys += key.uChar.UnicodeChar;
  }
  return keys;
}

bool parse(int argc, wchar_t** argv, Plan& plan) {
  if (argc < 4) return false;
  plan.report = argv[1];
  int at = 2;
  for (; at < argc && std::wcscmp(argv[at], L"--") != 0; at += 2) {
    if (at + 1 >= argc) return false;
    const std::wstring option = argv[at];
    const wchar_t* value = argv[at + 1];
    if (option == L"--after") {
      plan.after = value;
      continue;
    }
    if (option == L"--hold" || option == L"--key" || option == L"--key-before") {
      if (option != L"--hold" && !key_named(value)) return false;
      (option == L"--hold" ? plan.hold : option == L"--key" ? plan.key : plan.key_before) = value;
      continue;
    }
    if (option == L"--ctrl-c-when") {
      plan.ctrl_c_when = value;
      continue;
    }
    const long ms = std::wcstol(value, nullptr, 10);
    if (option == L"--read-at") plan.read_at = ms;
    else if (option == L"--key-at") plan.key_at = ms;
    else if (option == L"--ctrl-c-at") plan.ctrl_c_at = ms;
    else if (option == L"--kill-at") plan.kill_at = ms;
    else if (option == L"--release-at") plan.release_at = ms;
    else return false;
  }
  if (at + 1 >= argc) return false;
  for (int word = at + 1; word < argc; ++word) {
    if (!plan.command.empty()) plan.command += L' ';
    plan.command += quoted(argv[word]);
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Plan plan;
  if (!parse(argc, argv, plan)) {
    std::fputs("usage: console_probe REPORT [--OPTION MS]... -- PROGRAM [ARG]...\n", stderr);
    return 2;
  }
  // A handler of its own (not an ignored Ctrl-C, which the program would
  // inherit) keeps the probe alive through the Ctrl-C it sends.
  SetConsoleCtrlHandler(stay_alive, TRUE);
  const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO before{};
  GetConsoleScreenBufferInfo(out, &before);

  HANDLE held = INVALID_HANDLE_VALUE;
  if (!plan.hold.empty()) {
    held = CreateFileW(plan.hold.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "console_probe: cannot hold the file: error %lu\n", GetLastError());
      return 2;
    }
  }

  // The program writes where the probe would: its console, or the pipes
  // of the test that started the probe.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE standard : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    SetHandleInformation(standard, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  if (!plan.key_before.empty()) type_key(in, *key_named(plan.key_before));
  PROCESS_INFORMATION process{};
  std::wstring command = plan.command;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "console_probe: cannot start the program: error %lu\n", GetLastError());
    return 2;
  }
  const ULONGLONG start = GetTickCount64();
  bool counting = plan.after.empty();
  ULONGLONG origin = start;  // what the moments count from
  Picture picture;
  const auto due = [&](long& moment) {
    if (!counting || moment < 0 || GetTickCount64() - origin < static_cast<ULONGLONG>(moment)) return false;
    moment = -1;
    return true;
  };
  while (WaitForSingleObject(process.hProcess, 5) == WAIT_TIMEOUT) {
    if (!counting && shows(out, plan.after)) {
      counting = true;
      origin = GetTickCount64();
    }
    if (due(plan.read_at)) read_picture(out, picture);
    if (due(plan.key_at)) type_key(in, *key_named(plan.key));
    if (due(plan.ctrl_c_at)) GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    if (!plan.ctrl_c_when.empty() && GetFileAttributesW(plan.ctrl_c_when.c_str()) != INVALID_FILE_ATTRIBUTES) {
      plan.ctrl_c_when.clear();
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      if (plan.release_at < 0) plan.release_at = static_cast<long>(GetTickCount64() - start) + 500;
    }
    if (due(plan.kill_at)) TerminateProcess(process.hProcess, 99);
    if (due(plan.release_at) && held != INVALID_HANDLE_VALUE) {
      CloseHandle(held);
      held = INVALID_HANDLE_VALUE;
    }
  }
  const ULONGLONG end = GetTickCount64();
  const double seconds = static_cast<double>(end - start) / 1000.0;
  const double seconds_after = counting && !plan.after.empty() ? static_cast<double>(end - origin) / 1000.0 : -1.0;
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  if (!picture.taken) read_picture(out, picture);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  GetConsoleScreenBufferInfo(out, &after);

  FILE* report = _wfopen(plan.report.c_str(), L"wb");
  if (!report) return 2;
  std::fprintf(report, "exit %lX\n", exit_code);
  std::fprintf(report, "seconds %.3f\n", seconds);
  std::fprintf(report, "after %.3f\n", seconds_after);
  std::fprintf(report, "cursor %d %d\n", after.dwCursorPosition.Y - after.srWindow.Top + 1,
               after.dwCursorPosition.X - after.srWindow.Left + 1);
  std::fprintf(report, "attributes %X %X\n", before.wAttributes, after.wAttributes);
  std::fprintf(report, "queued %s\n", utf8(queued_keys(in)).c_str());
  std::fprintf(report, "key-downs %lu\n", queued_key_downs(in));
  for (int row = 0; row < rows; ++row) {
    std::wstring text;
    std::string colors;
    for (int column = 0; column < columns; ++column) {
      const CHAR_INFO& cell = picture.cells[static_cast<std::size_t>(row * columns + column)];
      text += cell.Char.UnicodeChar ? cell.Char.UnicodeChar : L' ';
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", cell.Attributes & 0xFF);
      colors += hex;
    }
    std::fprintf(report, "text %d %s\ncolors %d %s\n", row + 1, utf8(text).c_str(), row + 1, colors.c_str());
  }
  const bool written = std::fclose(report) == 0;
  return written ? 0 : 2;
}
