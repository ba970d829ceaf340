// SPDX-License-Identifier: MIT
// Plain file handles on Windows: Win32 handles behind C
// runtime descriptors, opened with _O_BINARY, and read and written with
// ReadFile and WriteFile, so that no text mode ever turns LF into CR LF or
// stops at a Ctrl-Z. Errors are Win32 error numbers.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "base/failure.h"
#include "base/file_handle.h"
#include "base/wide_path_windows.h"

namespace quoxel {
namespace {

HANDLE os_handle(int handle) { return reinterpret_cast<HANDLE>(_get_osfhandle(handle)); }

bool is_disk_file(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

}  // namespace

int open_read_handle(const std::string& path) {
  const std::wstring wide = wide_path(path);
  // Others may go on writing, renaming or removing it: a board's editor
  // must not be locked out by a run that only reads.
  const HANDLE file = wide.empty() ? INVALID_HANDLE_VALUE
                                   : CreateFileW(wide.c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  const DWORD error = wide.empty() ? ERROR_FILE_NOT_FOUND : GetLastError();
  if (file == INVALID_HANDLE_VALUE) {
    fail_errno("open " + message_quote(path) + " for reading", path, static_cast<int>(error));
  }
  const int handle = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (handle < 0) {
    CloseHandle(file);
    fail_errno("open " + message_quote(path) + " for reading", path, ERROR_TOO_MANY_OPEN_FILES);
  }
  return handle;
}

int open_regular_read_handle(const std::string& path) {
  const int handle = open_read_handle(path);
  if (is_disk_file(os_handle(handle))) return handle;
  close_handle(handle);
  fail("open " + message_quote(path) + " for reading", path, "it is a device or a pipe, not a file on a disk");
}

std::size_t read_handle(int handle, unsigned char* buffer, std::size_t capacity, const std::string& path) {
  DWORD got = 0;
  const DWORD wanted = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
  if (!ReadFile(os_handle(handle), buffer, wanted, &got, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    fail_errno("read " + message_quote(path), path, static_cast<int>(error));
  }
  return got;
}

int write_handle(int handle, const unsigned char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t left = size - done;
    DWORD put = 0;
    if (!WriteFile(os_handle(handle), bytes + done, left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left), &put,
                   nullptr)) {
      return static_cast<int>(GetLastError());
    }
    if (put == 0) return ERROR_DISK_FULL;
    done += put;
  }
  return 0;
}

int sync_handle(int handle) {
  const HANDLE file = os_handle(handle);
  // NUL, COM1 and pipes have nothing to sync.
  if (!is_disk_file(file)) return 0;
  return FlushFileBuffers(file) ? 0 : static_cast<int>(GetLastError());
}

void close_handle(int handle) { _close(handle); }

}  // namespace quoxel
