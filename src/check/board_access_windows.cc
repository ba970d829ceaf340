// SPDX-License-Identifier: MIT
#include <windows.h>

#include <algorithm>
#include <io.h>

#include "check/board_access.h"
#include "base/failure.h"
#include "base/file_handle.h"
#include "base/wide_path_windows.h"
#include "input/text_file.h"

namespace quoxel {
namespace {

constexpr unsigned char ctrl_z = 0x1A;

bool is_folder(const std::wstring& wide) {
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void write_error_line(const std::string& line) { write_message_line(line); }

bool starts_as_utf16_file(const std::string& path) {
  try {
    const int handle = open_read_handle(path);
    unsigned char first[2];
    std::size_t got = 0;
    try {
      while (is_regular(handle) && got < sizeof first) {
        const std::size_t more = read_handle(handle, first + got, sizeof first - got, path);
        if (more == 0) break;
        got += more;
      }
    } catch (const Failure&) {
      got = 0;
    }
    close_handle(handle);  // read only: nothing of it can be lost
    return got == sizeof first && starts_as_utf16({reinterpret_cast<const char*>(first), sizeof first});
  } catch (const Failure&) {
    return false;
  }
}

bool has_bare_lf(const std::string& path) {
  try {
    const int handle = open_read_handle(path);
    bool found = false;
    try {
      unsigned char chunk[65536];
      unsigned char before = 0;
      std::size_t total = 0;
      bool ended = false;
      while (is_regular(handle) && !found && !ended && total < max_raw_line_bytes) {
        const std::size_t got = read_handle(handle, chunk, std::min(sizeof chunk, max_raw_line_bytes - total), path);
        if (got == 0) break;
        total += got;
        for (std::size_t i = 0; i < got && !found && !ended; before = chunk[i++]) {
          ended = chunk[i] == ctrl_z;
          found = chunk[i] == '\n' && before != '\r';
        }
      }
    } catch (const Failure&) {
      // What was read so far stands.
    }
    close_handle(handle);  // read only: nothing of it can be lost
    return found;
  } catch (const Failure&) {
    return false;
  }
}

bool folder_exists(const std::string& folder) { return is_folder(wide_path(folder)); }

bool may_write_screen(const std::string& folder, const std::string& path) {
  // A file of our own in the folder, gone when its handle closes: a run
  // makes its temporary file there the same way.
  const std::wstring wide_folder = wide_path(folder);
  const std::wstring probe = wide_folder + (wide_folder.ends_with(L'\\') || wide_folder.ends_with(L'/') ? L"" : L"\\") +
                             L".quoxel-check-" + std::to_wstring(GetCurrentProcessId());
  constexpr DWORD flags = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE;
  const HANDLE made = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr);
  if (made != INVALID_HANDLE_VALUE) {
    CloseHandle(made);
    return true;
  }
  // Or the screen itself, written in place, opened as a run would open it
  // and left as it is.
  const HANDLE screen = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return false;
  CloseHandle(screen);
  return true;
}

bool may_replace_screen(const std::string& path) {
  // As a run judges it (begin_replacement): the read-only attribute, which
  // refuses a plain open for writing to every account (not every layer
  // below says so: wine running as root), then an open for writing,
  // sharing everything so that a board node showing it is not disturbed,
  // and left as it is.
  const std::wstring wide = wide_path(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const HANDLE screen = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (screen != INVALID_HANDLE_VALUE) {
    CloseHandle(screen);
    return true;
  }
  return GetLastError() != ERROR_ACCESS_DENIED;
}

std::string screen_place_note(const std::string&) { return {}; }

bool is_regular(int handle) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(handle))) == FILE_TYPE_DISK;
}

void enter_folder(const std::string& folder) {
  const std::wstring wide = wide_utf8_name(folder);
  if (wide.empty()) fail("enter " + message_quote(folder), folder, "the name is not UTF-8");
  if (!SetCurrentDirectoryW(wide.c_str())) {
    fail("enter " + message_quote(folder), folder, system_reason(static_cast<int>(GetLastError())));
  }
}

}  // namespace quoxel
