// SPDX-License-Identifier: MIT
// The trap's wait on a Windows console: the input queue's length when the
// wait starts is the baseline, and a key-down event queued after it ends the
// wait. Nothing is read, so the key stays queued for the shell. While it
// waits, a control handler of its own, called before the run's, turns
// Ctrl-C, Ctrl-Break and a closing window into the wait's end.
#include "run/key_wait.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <vector>

namespace quoxel {
namespace {

// How often the queue is looked at: the input handle is signalled whenever
// anything at all is queued, keys typed before the wait included.
constexpr DWORD step_milliseconds = 10;

std::atomic<int> arrived{0};
HANDLE arrived_event = nullptr;

BOOL WINAPI on_control_during_wait(DWORD event) {
  int signal_number = 0;
  switch (event) {
    case CTRL_C_EVENT: signal_number = SIGINT; break;
    case CTRL_BREAK_EVENT: signal_number = SIGBREAK; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal_number = SIGTERM; break;
    default: return FALSE;
  }
  arrived = signal_number;
  SetEvent(arrived_event);
  // Windows ends the process as soon as the handler returns from a closing
  // window; the main thread ends it itself, the reason line first.
  if (signal_number == SIGTERM) Sleep(INFINITE);
  return TRUE;
}

struct KeyWatch {
  HANDLE input = nullptr;
  bool active = false;
  DWORD baseline = 0;  // events queued that the wait must not count as a key
};

void start_watch(KeyWatch& watch) {
  watch.input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  watch.active = watch.input != INVALID_HANDLE_VALUE && watch.input != nullptr &&
                 GetConsoleMode(watch.input, &mode) && GetNumberOfConsoleInputEvents(watch.input, &watch.baseline);
}

// A key pressed among the events past the baseline: any key-down record, a
// held key's repeat and a modifier or lock key pressed alone included (a
// console reports Shift, Ctrl, Alt and Caps Lock as keys of their own).
bool key_pressed(KeyWatch& watch) {
  if (!watch.active) return false;
  DWORD count = 0;
  if (!GetNumberOfConsoleInputEvents(watch.input, &count)) return false;
  if (count <= watch.baseline) {
    watch.baseline = count;  // something else read the queue
    return false;
  }
  std::vector<INPUT_RECORD> records(count);
  DWORD seen = 0;
  if (!PeekConsoleInputW(watch.input, records.data(), count, &seen)) return false;
  for (DWORD i = std::min(watch.baseline, seen); i < seen; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return true;
  }
  watch.baseline = seen;  // mouse, focus and key-up events are no key
  return false;
}

}  // namespace

int wait_for_key(int seconds) {
  if (!arrived_event) arrived_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  arrived = 0;
  if (arrived_event) ResetEvent(arrived_event);
  SetConsoleCtrlHandler(on_control_during_wait, TRUE);

  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  KeyWatch watch;
  start_watch(watch);
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    // Without a console only an interrupt can end the wait early.
    const ULONGLONG longest = watch.active ? step_milliseconds : deadline - now;
    const DWORD step = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, longest));
    if (arrived_event) {
      WaitForSingleObject(arrived_event, step);
    } else {
      Sleep(step);
    }
    if (arrived != 0 || key_pressed(watch)) break;
  }
  SetConsoleCtrlHandler(on_control_during_wait, FALSE);
  return arrived;
}

}  // namespace quoxel
