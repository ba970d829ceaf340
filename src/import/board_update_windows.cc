// SPDX-License-Identifier: MIT
// The board's files rewritten on Windows, over the Windows replacement:
// paths are whole (no folder is held), the new content waits in a
// delete-pending temporary beside the target, and in place in a scratch
// file that is deleted on close. A replaced file's old content is kept
// until the end as a copy under a second name beside it, flushed before
// the first rename, and given back by a rename over the new one. A copy,
// not a hard link: what ReplaceFileW does to a replaced file's other
// names is not promised, and FAT has no hard links.
#include "import/board_update.h"

#include <windows.h>
#include <io.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "base/failure.h"
#include "base/wide_path_windows.h"

namespace quoxel {
namespace {

constexpr DWORD copy_chunk = 64 * 1024;

HANDLE os_handle(int handle) { return reinterpret_cast<HANDLE>(_get_osfhandle(handle)); }

void close_quietly(int& handle) {
  if (handle >= 0) _close(std::exchange(handle, -1));
}

[[noreturn]] void fail_win(const std::string& action, const std::string& path, DWORD error) {
  fail_errno(action, path, static_cast<int>(error));
}

bool is_disk(int handle) { return handle >= 0 && GetFileType(os_handle(handle)) == FILE_TYPE_DISK; }

// The size of the file at path now; false when it cannot be seen.
bool size_of(const std::string& path, std::int64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(full_wide_path(path).c_str(), GetFileExInfoStandard, &data)) return false;
  size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return true;
}

HANDLE open_for_reading(const std::string& path) {
  return CreateFileW(full_wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A file with no lasting name for bytes that wait, in the temporary folder:
// it is deleted when it is closed, also when the run is killed.
int make_scratch(const std::string& path) {
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"qxi", 0, name) == 0) {
    fail_win("make a scratch file for the new " + message_quote(path), path, GetLastError());
  }
  const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    DeleteFileW(name);
    fail_win("make a scratch file for the new " + message_quote(path), path, error);
  }
  const int handle = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
  if (handle < 0) {
    CloseHandle(file);
    fail_win("make a scratch file for the new " + message_quote(path), path, ERROR_TOO_MANY_OPEN_FILES);
  }
  return handle;
}

// Writes bytes at offset (below 0: where the file stands). 0 or the error.
DWORD write_at(HANDLE file, std::int64_t offset, const char* bytes, DWORD size) {
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD put = 0;
    if (!WriteFile(file, bytes, size, &put, offset < 0 ? nullptr : &at)) return GetLastError();
    if (put == 0) return ERROR_DISK_FULL;
    bytes += put;
    size -= put;
    if (offset >= 0) offset += put;
  }
  return 0;
}

// Copies [from, from + size) of in to out at to (below 0: where it
// stands). 0 or the error.
DWORD copy_range(HANDLE in, std::int64_t from, HANDLE out, std::int64_t to, std::int64_t size) {
  static char chunk[copy_chunk];
  while (size > 0) {
    const DWORD want = size < copy_chunk ? static_cast<DWORD>(size) : copy_chunk;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(from) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(from) >> 32);
    DWORD got = 0;
    if (!ReadFile(in, chunk, want, &got, &at)) {
      const DWORD error = GetLastError();
      return error == ERROR_HANDLE_EOF ? ERROR_READ_FAULT : error;
    }
    if (got == 0) return ERROR_READ_FAULT;  // shorter than it was
    if (const DWORD error = write_at(out, to, chunk, got)) return error;
    from += got;
    if (to >= 0) to += got;
    size -= got;
  }
  return 0;
}

// Ends the file at size and flushes it. 0 or the error.
DWORD end_at(HANDLE file, std::int64_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = size;
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return GetLastError();
  return FlushFileBuffers(file) ? 0 : GetLastError();
}

// The old bytes back where they were: those the new content kept stand,
// the rest come from the backup, and the file ends where it ended.
DWORD restore_in_place(BoardFile& file) {
  const HANDLE target = os_handle(file.replacement.handle);
  if (file.backup >= 0) {
    if (const DWORD error =
            copy_range(os_handle(file.backup), 0, target, file.kept_prefix, file.old_size - file.kept_prefix)) {
      return error;
    }
  }
  return end_at(target, file.old_size);
}

// A fresh name of the replacement's temporary pattern beside the target,
// so that what a run killed outright leaves is known for what it is.
std::string fresh_aside(const std::string& target) {
  static std::uint64_t pick = [] {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return ((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
  }();
  const std::string folder = directory_of(target);
  const std::string name = next_temporary_name(pick);
  if (folder == "." && name_in_folder(target) == target) return name;
  const char last = folder.empty() ? '\\' : folder.back();
  return folder + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + name;
}

// The old file's bytes copied to a new file of a fresh name beside it, and
// flushed. 0 or the error; on an error nothing is left.
DWORD keep_aside(BoardFile& file) {
  const HANDLE from = open_for_reading(file.replacement.target);
  if (from == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    const std::string name = fresh_aside(file.replacement.target);
    const std::wstring wide = full_wide_path(name);
    const HANDLE to = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (to == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS) error = ERROR_FILE_EXISTS;
      continue;
    }
    LARGE_INTEGER size{};
    error = GetFileSizeEx(from, &size) ? copy_range(from, 0, to, -1, size.QuadPart) : GetLastError();
    if (error == 0 && !FlushFileBuffers(to)) error = GetLastError();
    if (!CloseHandle(to) && error == 0) error = GetLastError();
    if (error == 0) {
      file.aside = name;
    } else {
      DeleteFileW(wide.c_str());
    }
  }
  CloseHandle(from);
  return error;
}

// Ctrl-C and Ctrl-Break wait while the files are put in place, so that
// neither can land between the two: the commit is the run's last step, so
// they are let go (Windows gives them no later delivery). Closing the
// window or logging off waits for the commit, within the few seconds that
// Windows allows.
std::atomic<bool> committing{false};

BOOL WINAPI hold_off(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return committing.load() ? TRUE : FALSE;
  while (committing.load()) Sleep(10);
  return FALSE;
}

struct InterruptsHeld {
  InterruptsHeld() {
    committing = true;
    SetConsoleCtrlHandler(hold_off, TRUE);
  }
  ~InterruptsHeld() {
    committing = false;
    SetConsoleCtrlHandler(hold_off, FALSE);
  }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

}  // namespace

BoardFile::~BoardFile() {
  close_quietly(scratch);
  close_quietly(backup);
  // A second copy still named here is the old content that a failed undo
  // could not give back, which the failure names: it stays.
  if (replacement.in_place) {
    // Never cut: the target holds its old bytes, or after a failed undo
    // what is left, which nothing here may shorten further.
    close_quietly(replacement.handle);
    abandon_replacement(replacement);
  } else if (replacement.handle >= 0 || !replacement.temporary.empty()) {
    abandon_replacement(replacement);
  }
}

BoardFile begin_board_file(const std::string& path) {
  BoardFile file;
  file.path = path;
  file.existed = GetFileAttributesW(full_wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  file.replacement = begin_replacement(path);
  if (!file.replacement.in_place) return file;
  std::int64_t size = 0;
  if (is_disk(file.replacement.handle) && size_of(path, size)) file.old_size = static_cast<off_t>(size);
  const HANDLE reader = is_disk(file.replacement.handle) ? open_for_reading(path) : INVALID_HANDLE_VALUE;
  if (reader != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(reader, &info) && info.nNumberOfLinks > 1) {
      add_notice(message_quote(path) + ": written in place, as it has further hard links");
    }
    CloseHandle(reader);
  }
  file.scratch = make_scratch(path);
  return file;
}

void write_board_file(BoardFile& file, std::string_view bytes) {
  const int handle = file.replacement.in_place ? file.scratch : file.replacement.handle;
  if (const DWORD error = write_at(os_handle(handle), -1, bytes.data(), static_cast<DWORD>(bytes.size()))) {
    fail_win("write the new " + message_quote(file.path), file.path, error);
  }
  file.new_size += static_cast<off_t>(bytes.size());
}

off_t keep_old_bytes(BoardFile& file) {
  const std::string& path = file.path;
  const HANDLE reader = open_for_reading(file.replacement.target);
  if (reader == INVALID_HANDLE_VALUE) fail_win("open " + message_quote(path) + " for reading", path, GetLastError());
  LARGE_INTEGER size{};
  DWORD error = GetFileType(reader) != FILE_TYPE_DISK ? ERROR_INVALID_PARAMETER
                : GetFileSizeEx(reader, &size)         ? 0
                                                       : GetLastError();
  if (error == 0 && !file.replacement.in_place) {
    error = copy_range(reader, 0, os_handle(file.replacement.handle), -1, size.QuadPart);
  }
  CloseHandle(reader);
  if (error) fail_win("read " + message_quote(path), path, error);
  file.kept_prefix = static_cast<off_t>(size.QuadPart);
  file.new_size += static_cast<off_t>(size.QuadPart);
  return file.kept_prefix;
}

void make_ready(BoardFile& file) {
  const std::string& path = file.path;
  if (!file.replacement.in_place) {
    if (!FlushFileBuffers(os_handle(file.replacement.handle))) {
      fail_win("write the new " + message_quote(path), path, GetLastError());
    }
    return;
  }
  if (!is_disk(file.replacement.handle)) return;  // NUL keeps nothing to restore
  std::int64_t now = 0;
  if (!size_of(path, now)) fail_win("read " + message_quote(path), path, GetLastError());
  if (now != file.old_size || file.kept_prefix > file.old_size) {
    fail("write " + message_quote(path), path, "it changed while the import read it");
  }
  if (file.kept_prefix < file.old_size) {
    const HANDLE reader = open_for_reading(file.replacement.target);
    if (reader == INVALID_HANDLE_VALUE) {
      fail_win("keep the old content of " + message_quote(path), path, GetLastError());
    }
    file.backup = make_scratch(path);
    DWORD error = copy_range(reader, file.kept_prefix, os_handle(file.backup), 0, file.old_size - file.kept_prefix);
    if (error == 0 && !FlushFileBuffers(os_handle(file.backup))) error = GetLastError();
    CloseHandle(reader);
    if (error) fail_win("keep the old content of " + message_quote(path), path, error);
  }
}

void put_in_place(BoardFile& file, FolderSyncs& syncs, bool undo_needed) {
  const std::string& path = file.path;
  Replacement& replacement = file.replacement;
  if (replacement.in_place) {
    const HANDLE target = os_handle(replacement.handle);
    const HANDLE scratch = os_handle(file.scratch);
    DWORD error = 0;
    if (!is_disk(replacement.handle)) {
      error = copy_range(scratch, 0, target, -1, file.new_size);
    } else {
      error = copy_range(scratch, 0, target, file.kept_prefix, file.new_size - file.kept_prefix);
      if (error == 0) error = end_at(target, file.new_size);
      if (error != 0) {
        if (const DWORD again = restore_in_place(file)) {
          fail("write " + message_quote(path), path,
               system_reason(static_cast<int>(error)) + ", and its old content could not be put back: " +
                   system_reason(static_cast<int>(again)));
        }
      }
    }
    if (error != 0) fail_win("write " + message_quote(path), path, error);
    file.put = true;
    return;
  }
  if (file.existed && undo_needed) {
    // The old file's bytes keep a second name until the end, so that a
    // later step's failure can give them back. Only the first file needs
    // one: after the second nothing is left to fail, as Windows has no
    // sync of a folder to come.
    const DWORD error = keep_aside(file);
    if (error != 0) {
      abandon_replacement(replacement);
      fail_win("keep the old content of " + message_quote(path), path, error);
    }
  }
  try {
    commit_replacement(replacement, path, &syncs);
  } catch (const Failure&) {
    if (!file.aside.empty()) DeleteFileW(full_wide_path(std::exchange(file.aside, std::string())).c_str());
    throw;
  }
  file.put = true;
}

void undo_put(BoardFile& file) {
  if (!file.put) return;
  const std::string& path = file.path;
  if (file.replacement.in_place) {
    if (is_disk(file.replacement.handle)) {
      if (const DWORD error = restore_in_place(file)) {
        fail_win("put the old content of " + message_quote(path) + " back", path, error);
      }
    }
  } else if (!file.aside.empty()) {
    if (!MoveFileExW(full_wide_path(file.aside).c_str(), full_wide_path(file.replacement.target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      fail("put the old content of " + message_quote(path) + " back", path,
           system_reason(static_cast<int>(GetLastError())) + "; it is kept as " + message_quote(file.aside));
    }
    file.aside.clear();
  } else if (!file.existed) {
    if (!DeleteFileW(full_wide_path(file.replacement.target).c_str())) {
      fail_win("remove the new " + message_quote(path), path, GetLastError());
    }
  } else {
    fail("put the old content of " + message_quote(path) + " back", path, "no second copy of it could be kept");
  }
  file.put = false;
}

void finish_board_file(BoardFile& file) {
  if (!file.aside.empty()) DeleteFileW(full_wide_path(std::exchange(file.aside, std::string())).c_str());
  close_quietly(file.scratch);
  close_quietly(file.backup);
  if (file.replacement.in_place && file.replacement.handle >= 0) {
    // Flushed already: a failing close loses nothing that is not on the disk.
    if (_close(std::exchange(file.replacement.handle, -1)) != 0) {
      add_notice(message_quote(file.path) + ": closing it after the write failed");
    }
  }
}

void put_board_files(BoardFile& first, BoardFile* second) {
  InterruptsHeld held;
  FolderSyncs syncs;
  put_in_place(first, syncs, second != nullptr);
  try {
    if (second) put_in_place(*second, syncs, false);
    sync_folders(syncs);
  } catch (const Failure&) {
    try {
      if (second) undo_put(*second);
      undo_put(first);
    } catch (const Failure& undo) {
      throw Failure{undo.action, undo.path, undo.reason + ", after a later step failed"};
    }
    throw;
  }
  finish_board_file(first);
  if (second) finish_board_file(*second);
}

// Windows keeps today's undo within the run (see the top of this file):
// it writes no journal, so there is none to roll back, and the names it
// reads are whole paths that no folder lock covers.
FileIdentity identify_board_file(const std::string& path) {
  FileIdentity identity;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(full_wide_path(path).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return identity;
    fail_win("look at " + message_quote(path), path, error);
  }
  identity.exists = true;
  identity.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  identity.modified_ns = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
  return identity;
}

void confirm_unchanged(const std::string& path, const FileIdentity& seen) {
  const FileIdentity now = identify_board_file(path);
  if (now.exists != seen.exists || now.size != seen.size || now.modified_ns != seen.modified_ns) {
    fail("write " + message_quote(path), path,
         "it changed after the import read it (another program wrote it); nothing was changed: run the import again");
  }
}

BoardLock lock_board(const std::string&, bool& recovered) {
  recovered = false;
  return {};
}

}  // namespace quoxel
