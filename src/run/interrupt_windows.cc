// SPDX-License-Identifier: MIT
// Ctrl-C, Ctrl-Break and closing the console window reach a console program
// through its control handler, which Windows runs on a new thread while the
// main thread goes on. The handler removes the temporary file of a screen
// being written (the replacement's lock keeps it from cutting a rename in
// half), puts the console's colours back and ends the process as Windows
// ends one at Ctrl-C.
#include "run/interrupt.h"

#include <windows.h>

#include "base/held_temporary.h"
#include "run/terminal.h"

namespace quoxel {
namespace {

[[noreturn]] void end_as_interrupted() {
  remove_held_temporary();
  abandon_terminal();
  // TerminateProcess rather than ExitProcess: no library's detach code runs
  // while the main thread, stopped anywhere, may hold its locks.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  for (;;) Sleep(INFINITE);
}

BOOL WINAPI on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      end_as_interrupted();
    case CTRL_LOGOFF_EVENT:
      // Any account's logoff: a run started by the scheduler for the
      // board's account goes on when someone else logs off.
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// A console program started with Ctrl-C ignored gets no CTRL_C_EVENT at
// all, whatever handler it adds: it stays ignored.
void arm_interrupts() { SetConsoleCtrlHandler(on_control, TRUE); }

void take_default_action(int) { end_as_interrupted(); }

}  // namespace quoxel
