// SPDX-License-Identifier: MIT
#include "view/view_output.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <io.h>

#include "base/failure.h"
#include "base/file_handle.h"
#include "base/wide_path_windows.h"
#include "run/terminal.h"
#include "view/view_command.h"

namespace quoxel {
namespace {

// ANSI colour order (SGR 30-37) to the PC's, whose attribute bits the
// console takes: red is 1 in one and 4 in the other, and so on.
constexpr std::array<WORD, 8> pc_of_ansi{0, 4, 2, 6, 1, 5, 3, 7};

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// The console attribute of a cell. The console cannot blink, so blink is
// left out; reverse swaps the colours as DOS drivers do, and a bright
// foreground stays bright.
WORD attribute_of(const ViewAttributes& attributes) {
  WORD foreground = pc_of_ansi[attributes.foreground % 8];
  WORD background = pc_of_ansi[attributes.background % 8];
  if (attributes.reverse) std::swap(foreground, background);
  if (attributes.bright) foreground |= FOREGROUND_INTENSITY;
  return static_cast<WORD>(foreground | (background << 4));
}

[[noreturn]] void fail_console() {
  fail("write to the console", "", system_reason(static_cast<int>(GetLastError())));
}

void write_cells(HANDLE console, const std::wstring& text, WORD attribute) {
  if (!SetConsoleTextAttribute(console, attribute)) fail_console();
  DWORD done = 0;
  while (done < text.size()) {
    DWORD put = 0;
    if (!WriteConsoleW(console, text.data() + done, static_cast<DWORD>(text.size() - done), &put, nullptr) ||
        put == 0) {
      fail_console();
    }
    done += put;
  }
}

// One row of the picture, cell by cell in runs of one colour, then a line
// end unless the console, 80 columns wide, wrapped there itself.
void paint_row(HANDLE console, const ViewRow& row, const std::array<char32_t, 256>& glyphs, WORD restore) {
  std::wstring run;
  WORD run_attribute = attribute_of(row[0].attributes);
  for (const ViewCell& cell : row) {
    const WORD attribute = attribute_of(cell.attributes);
    if (attribute != run_attribute) {
      write_cells(console, run, run_attribute);
      run.clear();
      run_attribute = attribute;
    }
    const char32_t glyph = glyphs[cell.glyph];
    if (glyph >= 0x10000) {
      run += static_cast<wchar_t>(0xD800 + ((glyph - 0x10000) >> 10));
      run += static_cast<wchar_t>(0xDC00 + ((glyph - 0x10000) & 0x3FF));
    } else {
      run += static_cast<wchar_t>(glyph);
    }
  }
  write_cells(console, run, run_attribute);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console, &info)) fail_console();
  if (info.dwCursorPosition.X != 0) write_cells(console, L"\r\n", restore);
}

}  // namespace

void write_view_error(const std::string& line) { write_message_line(line); }

bool feed_file(const std::string& path, ViewScreen& screen) {
  int handle = 0;  // standard input
  if (path != "-") {
    const std::wstring wide = wide_utf8_name(path);
    if (wide.empty()) fail("open " + message_quote(path), path, "the name is not UTF-8");
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      fail("open " + message_quote(path), path, system_reason(static_cast<int>(GetLastError())));
    }
    handle = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
    if (handle < 0) {
      CloseHandle(file);
      fail("open " + message_quote(path), path, "no C runtime handle is left");
    }
  }
  std::size_t total = 0;
  bool more = false;
  unsigned char chunk[65536];
  try {
    for (;;) {
      const std::size_t want = total < view_input_limit ? std::min(sizeof chunk, view_input_limit - total) : 1;
      const std::size_t got = read_handle(handle, chunk, want, path);
      if (got == 0) break;
      if (total == view_input_limit) {
        more = true;
        break;
      }
      view_feed(screen, std::string_view(reinterpret_cast<const char*>(chunk), got));
      total += got;
    }
  } catch (const Failure&) {
    if (handle != 0) close_handle(handle);
    throw;
  }
  if (handle != 0) close_handle(handle);  // read only: nothing of it can be lost
  return more;
}

void show_view(const ViewScreen& screen, const std::array<char32_t, 256>& glyphs) {
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!is_console(console)) {
    write_output(render_view_plain(screen, glyphs));
    return;
  }
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (!GetConsoleScreenBufferInfo(console, &before)) fail_console();
  try {
    for (std::size_t i = 0; i < screen.history.size(); ++i) {
      paint_row(console, view_history_row(screen, i), glyphs, before.wAttributes);
    }
    for (int row = 0; row < screen.used_rows; ++row) {
      paint_row(console, view_screen_row(screen, row), glyphs, before.wAttributes);
    }
  } catch (const Failure&) {
    SetConsoleTextAttribute(console, before.wAttributes);
    throw;
  }
  if (!SetConsoleTextAttribute(console, before.wAttributes)) fail_console();
}

}  // namespace quoxel
