// SPDX-License-Identifier: MIT
// The Windows console, painted with the classic console API: each cell's
// glyph and PC attribute go straight into the screen buffer, which maps one
// to one onto the DOS text picture. The console's own attributes and cursor
// come back at the end, and at an interrupt, which arrives on a thread of
// its own: one lock keeps a paint and that restore apart.
#include "run/terminal.h"

#include <windows.h>

#include <string>

#include "base/failure.h"
#include "base/cp437_glyphs.h"

namespace quoxel {
namespace {

struct ConsoleOutput {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool on_console = false;
  WORD saved_attributes = 0;
  SHORT left = 0;  // the visible window's corner, where the picture goes
  SHORT top = 0;
  bool abandoned = false;  // an interrupt ends the process: nothing more is painted
  CRITICAL_SECTION lock;
};

ConsoleOutput& output() {
  static ConsoleOutput state = [] {
    ConsoleOutput fresh;
    InitializeCriticalSection(&fresh.lock);
    return fresh;
  }();
  return state;
}

struct Locked {
  explicit Locked(ConsoleOutput& state) : held(state) { EnterCriticalSection(&held.lock); }
  ~Locked() { LeaveCriticalSection(&held.lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  ConsoleOutput& held;
};

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// Windows text: every LF goes out as CR LF.
std::string with_crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (const char byte : text) {
    if (byte == '\n') out += '\r';
    out += byte;
  }
  return out;
}

// UTF-8 text to a handle: a console takes it as UTF-16, anything else as the
// bytes themselves. Whether all of it was written; the console's own
// writers let what cannot be written go, as on a terminal.
bool write_text_to(DWORD which, const std::string& utf8) {
  const HANDLE handle = GetStdHandle(which);
  if (utf8.empty()) return true;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const std::string text = with_crlf(utf8);
  if (is_console(handle)) {
    const int wide_count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wide_count <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(wide_count), L' ');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), wide_count);
    DWORD done = 0;
    while (done < wide.size()) {
      DWORD put = 0;
      if (!WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(wide.size() - done), &put, nullptr) ||
          put == 0) {
        return false;
      }
      done += put;
    }
    return true;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD put = 0;
    if (!WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &put, nullptr) || put == 0) {
      return false;
    }
    done += put;
  }
  return true;
}

// The PC attribute byte without its blink bit: the Windows console has no
// blinking text, and that bit would turn the background bright instead.
WORD attribute_of(const Cell& cell) {
  return static_cast<WORD>((cell.foreground % 16) | ((cell.background % 8) << 4));
}

COORD at(const ConsoleOutput& state, int row, int column) {
  return COORD{static_cast<SHORT>(state.left + column - 1), static_cast<SHORT>(state.top + row - 1)};
}

// Writes glyphs and attributes by position: nothing moves the cursor, wraps
// or scrolls, not even the last cell of the last row.
void paint_changes(ConsoleOutput& state, Console& console) {
  DWORD done = 0;
  if (console.cleared) {
    const Cell& blank = cell_at(console, 1, 1);
    for (int row = 1; row <= console_rows; ++row) {
      FillConsoleOutputCharacterW(state.handle, L' ', console_columns, at(state, row, 1), &done);
      FillConsoleOutputAttribute(state.handle, attribute_of(blank), console_columns, at(state, row, 1), &done);
    }
  }
  const bool everything = console.scrolled;
  for (int row = 1; row <= console_rows; ++row) {
    int column = 1;
    while (column <= console_columns) {
      if (!cell_at(console, row, column).changed && !everything) {
        ++column;
        continue;
      }
      const int first = column;
      std::wstring glyphs;
      std::basic_string<WORD> attributes;
      while (column <= console_columns && (cell_at(console, row, column).changed || everything)) {
        Cell& cell = cell_at(console, row, column);
        // Every code page 437 glyph lies in the Basic Multilingual Plane.
        glyphs += static_cast<wchar_t>(cp437_glyph(cell.glyph));
        attributes += attribute_of(cell);
        cell.changed = false;
        ++column;
      }
      const DWORD count = static_cast<DWORD>(glyphs.size());
      WriteConsoleOutputCharacterW(state.handle, glyphs.data(), count, at(state, row, first), &done);
      WriteConsoleOutputAttribute(state.handle, attributes.data(), count, at(state, row, first), &done);
    }
  }
  console.cleared = false;
  console.scrolled = false;
}

void restore_console(ConsoleOutput& state, const Console* console) {
  SetConsoleTextAttribute(state.handle, state.saved_attributes);
  if (console) SetConsoleCursorPosition(state.handle, at(state, console->row, console->column));
}

}  // namespace

void write_to_stdout(const std::string& bytes) { (void)write_text_to(STD_OUTPUT_HANDLE, bytes); }

void write_output(std::string_view bytes) {
  SetLastError(ERROR_SUCCESS);
  if (!write_text_to(STD_OUTPUT_HANDLE, std::string(bytes))) {
    // A write that takes nothing is a full disk.
    const DWORD error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_HANDLE_DISK_FULL;
    fail("write standard output", "", system_reason(static_cast<int>(error)));
  }
}

// Standard error reaches no one at night: a task that Task Scheduler starts
// writes it where no one reads it. Each line also goes to the Application
// event log.
void report_lines(const std::vector<std::string>& lines, LinePriority priority) {
  for (const std::string& line : lines) {
    (void)write_text_to(STD_ERROR_HANDLE, "quoxel: " + line + "\n");
    report_event(priority, line);
  }
}

Terminal open_terminal() {
  ConsoleOutput& state = output();
  Locked locked(state);
  state.handle = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // A console, never merely a character device: NUL is one too.
  state.on_console = is_console(state.handle) && GetConsoleScreenBufferInfo(state.handle, &info);
  if (state.on_console) {
    state.saved_attributes = info.wAttributes;
    const BufferCell corner = picture_corner(info.dwSize.X, info.dwSize.Y, {info.srWindow.Left, info.srWindow.Top});
    state.left = static_cast<SHORT>(corner.column);
    state.top = static_cast<SHORT>(corner.row);
  }
  return Terminal{state.on_console, {}};
}

void show(Terminal& terminal, Console& console) {
  if (!terminal.is_tty) return;
  ConsoleOutput& state = output();
  Locked locked(state);
  if (!state.abandoned) paint_changes(state, console);
}

void finish(Terminal& terminal, Console& console) {
  if (!terminal.is_tty) {
    write_to_stdout(render_plain(console));
    return;
  }
  ConsoleOutput& state = output();
  Locked locked(state);
  if (state.abandoned) return;
  paint_changes(state, console);
  restore_console(state, &console);
}

void abandon_terminal() {
  ConsoleOutput& state = output();
  // Held until the process ends: a paint on the main thread waits for ever.
  EnterCriticalSection(&state.lock);
  if (state.on_console && !state.abandoned) restore_console(state, nullptr);
  state.abandoned = true;
}

}  // namespace quoxel
