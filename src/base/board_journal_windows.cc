// SPDX-License-Identifier: MIT
// The journal's calls on Windows. A folder is held by a handle on the
// folder itself (hold_folder_open), and each bare name is reached as the
// folder's whole path (see folder_hold_windows.h) with the name after it.
// No call follows a reparse point at the name (FILE_FLAG_OPEN_REPARSE_POINT:
// a symbolic link or a junction is opened as itself, and then refused for
// what it is), and none waits on what the name is. Who owns a file and who
// may write it come from its security descriptor: the owner is this
// account when it is the account's own SID or the one the account gives
// its new files (an elevated administrator's files belong to the
// Administrators group), and no one but the owner, the system and the
// administrators may write it. A journal is made with a DACL that says so,
// not with the folder's inherited one. Each call that changes a file has a
// kill point before it, for the kill tests.
#include "base/board_journal.h"

#include <windows.h>
#include <io.h>

#include <cstring>

#include "base/account_windows.h"
#include "base/folder_hold_windows.h"
#include "base/kill_point_windows.h"

namespace quoxel {
namespace {

HANDLE os_handle(int handle) { return reinterpret_cast<HANDLE>(_get_osfhandle(handle)); }

int last_error() { return static_cast<int>(GetLastError()); }

// The full path of name in the folder held at folder; empty when the
// folder's own path cannot be had.
std::wstring path_in(int folder, const std::string& name) {
  std::wstring path = held_folder_path(folder);
  if (path.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return {};
  }
  if (path.back() != L'\\') path += L'\\';
  // The board's names are plain ASCII (quoxel.dat, .quoxel-journal).
  for (const char byte : name) path += static_cast<wchar_t>(static_cast<unsigned char>(byte));
  return path;
}

void describe(HANDLE file, JournalFileInfo& info) {
  BY_HANDLE_FILE_INFORMATION data{};
  if (!GetFileInformationByHandle(file, &data)) {
    info.kind = JournalFileKind::other;
    return;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    info.kind = JournalFileKind::link;
  } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    info.kind = JournalFileKind::folder;
  } else {
    info.kind = GetFileType(file) == FILE_TYPE_DISK ? JournalFileKind::regular : JournalFileKind::other;
  }
  info.device = data.dwVolumeSerialNumber;
  info.inode = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
  info.size = info.kind == JournalFileKind::regular
                  ? (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow
                  : 0;
  info.links = data.nNumberOfLinks;
  info.own = owned_by_this_account(file);
  info.owner = owner_name(file);
  info.others_may_write = !only_owner_may_write(file);
}

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

int journal_look(int folder, const std::string& name, JournalFileInfo& info) {
  info = JournalFileInfo{};
  const std::wstring path = path_in(folder, name);
  if (path.empty()) return last_error();
  // Neither reading nor writing: no sharing mode of another handle stands
  // in the way, and a FIFO or a device is not waited on.
  const HANDLE file = CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
  }
  describe(file, info);
  CloseHandle(file);
  return 0;
}

int journal_handle_info(int handle, JournalFileInfo& info) {
  info = JournalFileInfo{};
  const HANDLE file = os_handle(handle);
  if (file == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  describe(file, info);
  return 0;
}

int journal_open(int folder, const std::string& name, JournalOpen how, int& handle) {
  const std::wstring path = path_in(folder, name);
  if (path.empty()) return last_error();
  DWORD access = GENERIC_READ | READ_CONTROL;
  DWORD disposition = OPEN_EXISTING;
  DWORD attributes = FILE_FLAG_OPEN_REPARSE_POINT;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
  if (how == JournalOpen::write) access |= GENERIC_WRITE;
  if (how == JournalOpen::create) {
    access |= GENERIC_WRITE;
    disposition = CREATE_NEW;
    attributes |= FILE_ATTRIBUTE_HIDDEN;
    descriptor = owner_only_descriptor();
    if (!descriptor) return last_error();
    security.lpSecurityDescriptor = descriptor;
    kill_point();
  }
  // Reading shares everything (a look must not fail on a live import's
  // open journal); writing lets others only read.
  const DWORD share = how == JournalOpen::read ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
  const HANDLE file = CreateFileW(path.c_str(), access, share, descriptor ? &security : nullptr, disposition,
                                  attributes, nullptr);
  const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (descriptor) LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error);
  BY_HANDLE_FILE_INFORMATION data{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A link at the name: opened as itself, and never used.
    CloseHandle(file);
    return ERROR_CANT_ACCESS_FILE;
  }
  const int descriptor_number = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
  if (descriptor_number < 0) {
    CloseHandle(file);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  handle = descriptor_number;
  return 0;
}

int journal_read(int handle, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  OVERLAPPED at = at_offset(offset);
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD read = 0;
  if (!ReadFile(os_handle(handle), buffer, want, &read, &at)) {
    const DWORD error = GetLastError();
    return error == ERROR_HANDLE_EOF ? 0 : static_cast<int>(error);
  }
  got = read;
  return 0;
}

int journal_write(int handle, std::uint64_t offset, const char* bytes, std::size_t size) {
  kill_point();
  for (std::size_t done = 0; done < size;) {
    OVERLAPPED at = at_offset(offset + done);
    const std::size_t left = size - done;
    const DWORD want = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD put = 0;
    if (!WriteFile(os_handle(handle), bytes + done, want, &put, &at)) return last_error();
    if (put == 0) return ERROR_DISK_FULL;
    done += put;
  }
  return 0;
}

int journal_resize(int handle, std::uint64_t size) {
  kill_point();
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(os_handle(handle), FileEndOfFileInfo, &end, sizeof end) ? 0 : last_error();
}

// Windows has no sync of a folder's names (FlushFileBuffers refuses a
// folder): NTFS logs a rename before it returns.
int journal_sync(int handle) {
  const HANDLE file = os_handle(handle);
  BY_HANDLE_FILE_INFORMATION data{};
  if (GetFileInformationByHandle(file, &data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  return FlushFileBuffers(file) ? 0 : last_error();
}

int journal_close(int handle) { return _close(handle) == 0 ? 0 : ERROR_INVALID_HANDLE; }

int journal_rename(int folder, const std::string& from, const std::string& to) {
  const std::wstring old_path = path_in(folder, from);
  const std::wstring new_path = path_in(folder, to);
  if (old_path.empty() || new_path.empty()) return last_error();
  kill_point();
  return MoveFileExW(old_path.c_str(), new_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : last_error();
}

int journal_remove(int folder, const std::string& name) {
  const std::wstring path = path_in(folder, name);
  if (path.empty()) return last_error();
  kill_point();
  if (DeleteFileW(path.c_str())) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
}

int journal_try_lock(HeldFolderLock& hold) {
  const int error = try_lock_held_folder(hold);
  return error == ERROR_LOCK_VIOLATION ? journal_lock_busy : error;
}

// A shared try at the lock file's byte, let go at once: an import's lock is
// exclusive, and two lookers do not stand in each other's way. A folder
// without the lock file has had no import that locked it; the look makes
// none (a check writes nothing).
int journal_lock_held(const std::string& dir, bool& held) {
  held = false;
  HeldFolderLock hold = hold_folder_open(dir);
  std::wstring path = held_folder_path(hold.handle);
  release_folder(hold);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  if (path.back() != L'\\') path += L'\\';
  path += folder_lock_name;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
  }
  OVERLAPPED at{};
  if (LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    OVERLAPPED again{};
    UnlockFileEx(file, 0, 1, 0, &again);
  } else {
    held = GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING;
  }
  CloseHandle(file);
  return 0;
}

std::int64_t journal_clock_ms() { return static_cast<std::int64_t>(GetTickCount64()); }

void journal_pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace quoxel
