// SPDX-License-Identifier: MIT
// Replacing a screen on Windows. The temporary file beside the target is
// delete-pending while it is written, so that a process killed outright
// leaves nothing; the disposition is cleared just before the rename.
// ReplaceFileW puts it in an existing target's place and keeps that file's
// ACL, attributes and streams; MoveFileExW places a new one. A host showing
// the screen to a caller may hold it open without sharing its deletion:
// the rename is then tried again for a while before the run gives up.
#include "base/file_replacement.h"

#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/failure.h"
#include "base/held_temporary.h"
#include "base/wide_path_windows.h"

namespace quoxel {
namespace {

// A board node shows a screen for seconds at a time; longer than this and
// the screen is held for good, which the operator must hear of.
constexpr ULONGLONG held_retry_milliseconds = 10'000;
constexpr DWORD first_pause_milliseconds = 50;
constexpr DWORD longest_pause_milliseconds = 1'000;
// A run takes milliseconds, so a leftover an hour old is clearly stale (in
// the 100-nanosecond steps of FILETIME).
constexpr std::uint64_t stale_after_filetime = 60ULL * 60 * 10'000'000;

HANDLE os_handle(int handle) { return reinterpret_cast<HANDLE>(_get_osfhandle(handle)); }

[[noreturn]] void fail_open(const std::string& path, DWORD error) {
  fail_errno("open " + message_quote(path) + " for writing", path, static_cast<int>(error));
}

[[noreturn]] void fail_action(const char* action, const std::string& path, DWORD error) {
  fail_errno(std::string(action) + " " + message_quote(path), path, static_cast<int>(error));
}

// A Win32 handle as the C runtime descriptor that the writer takes.
int descriptor_of(HANDLE file, const std::string& path) {
  const int handle = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
  if (handle < 0) {
    CloseHandle(file);
    fail_open(path, ERROR_TOO_MANY_OPEN_FILES);
  }
  return handle;
}

bool close_descriptor(int handle) { return _close(handle) == 0; }

bool set_delete_pending(HANDLE file, bool pending) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = pending ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool is_separator(char byte) { return byte == '\\' || byte == '/'; }

// Where the temporary file of path goes, as bytes of the same kind as path.
std::string temporary_path_for(const std::string& path, const std::string& name) {
  const std::string folder = directory_of(path);
  if (folder.empty() || is_separator(folder.back()) || folder.back() == ':') return folder + name;
  return folder + "\\" + name;
}

std::uint64_t name_seed() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const std::uint64_t time = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return time ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
}

std::uint64_t filetime_value(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A new file of the fixed pattern beside the target, delete-pending from the
// start. CREATE_NEW makes it safe; the number only has to make a clash rare.
// 0 or the Win32 error.
DWORD create_temporary(Replacement& replacement) {
  std::uint64_t pick = name_seed();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_path_for(replacement.target, next_temporary_name(pick));
    const std::wstring wide = wide_path(name);
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return error;
    }
    if (!set_delete_pending(file, true)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      DeleteFileW(wide.c_str());
      return error;
    }
    replacement.handle = descriptor_of(file, replacement.target);
    replacement.temporary = std::move(name);
    return 0;
  }
  return ERROR_FILE_EXISTS;
}

// The account this process runs as, for the stale sweep.
struct Account {
  std::unique_ptr<unsigned char[]> token_user;
  PSID sid = nullptr;
};

Account this_account() {
  Account account;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return account;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size > 0) {
    account.token_user = std::make_unique<unsigned char[]>(size);
    if (GetTokenInformation(token, TokenUser, account.token_user.get(), size, &size)) {
      account.sid = reinterpret_cast<TOKEN_USER*>(account.token_user.get())->User.Sid;
    }
  }
  CloseHandle(token);
  return account;
}

bool owned_by(HANDLE file, PSID sid) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool same = owner && EqualSid(owner, sid);
  LocalFree(descriptor);
  return same;
}

// Leftovers of this account's runs that were killed in the moment between
// the cleared disposition and the rename, once an hour old. The time is the
// one the file system gave the fresh temporary file, so that a clock that
// differs from the file server's cannot make a fresh file look stale.
// Another account's files are left alone, whatever this one may do.
void remove_stale_temporaries(const Replacement& replacement) {
  FILETIME created{};
  FILETIME accessed{};
  FILETIME written{};
  if (!GetFileTime(os_handle(replacement.handle), &created, &accessed, &written)) return;
  const std::uint64_t now = filetime_value(written);
  const Account account = this_account();
  if (!account.sid) return;
  const std::string pattern = temporary_path_for(replacement.target, ".*quoxel-*");
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(wide_path(pattern).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    std::string name;
    bool plain = true;
    for (const wchar_t* at = found.cFileName; *at; ++at) {
      plain = plain && *at < 0x80;
      name += static_cast<char>(*at);
    }
    if (!plain || !is_replacement_temporary(name)) continue;
    if (filetime_value(found.ftLastWriteTime) + stale_after_filetime >= now) continue;
    const std::wstring wide = wide_path(temporary_path_for(replacement.target, name));
    const HANDLE file = CreateFileW(wide.c_str(), READ_CONTROL | DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) && info.nNumberOfLinks == 1 && owned_by(file, account.sid)) {
      set_delete_pending(file, true);
    }
    CloseHandle(file);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Whether the target can be renamed over now: a host that holds it open
// without sharing its deletion makes the rename fail, and ReplaceFileW may
// then leave a file of its own behind, so it is asked first. The probe only
// asks; it changes nothing.
enum class TargetState { absent, free, held };

TargetState probe_target(const std::wstring& target, DWORD& error) {
  const HANDLE probe = CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return TargetState::free;
  }
  error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return TargetState::absent;
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return TargetState::held;
  return TargetState::free;  // the rename tells the real reason
}

// Opens the target to be written in place, as a plain open for writing
// would; the old content is cut only at the end, after the new one.
HANDLE open_in_place(const std::wstring& target, const std::string& path) {
  const HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail_open(path, GetLastError());
  return file;
}

// Cuts a disk file after what was written, and flushes it: 0 or the error.
// NUL, COM1 and pipes have neither an end to cut nor anything to flush.
DWORD end_in_place(HANDLE file) {
  if (GetFileType(file) != FILE_TYPE_DISK) return 0;
  if (!SetEndOfFile(file)) return GetLastError();
  return FlushFileBuffers(file) ? 0 : GetLastError();
}

// The finished temporary file's content written over the target in place,
// where the target may be written but not renamed over.
void copy_in_place(const Replacement& replacement, const std::string& path) {
  const HANDLE from = CreateFileW(wide_path(replacement.temporary).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (from == INVALID_HANDLE_VALUE) fail_action("read back the new content of", path, GetLastError());
  // Shared with no one: a screen that another process holds open is never
  // written in place.
  const HANDLE to = CreateFileW(full_wide_path(replacement.target).c_str(), GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (to == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    CloseHandle(from);
    fail_open(path, error);
  }
  const auto give_up = [&](const char* action, DWORD error) {
    CloseHandle(from);
    CloseHandle(to);
    fail_action(action, path, error);
  };
  unsigned char chunk[16384];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(from, chunk, sizeof chunk, &got, nullptr)) give_up("read back the new content of", GetLastError());
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteFile(to, chunk, got, &put, nullptr)) give_up("write", GetLastError());
    if (put != got) give_up("write", ERROR_DISK_FULL);
  }
  if (const DWORD error = end_in_place(to)) give_up("write", error);
  CloseHandle(from);
  if (!CloseHandle(to)) fail_action("close", path, GetLastError());
}

// Gives the temporary file its delete-pending disposition again after a
// rename that did not happen, for the next try: false when it cannot be
// had, and then the file is gone.
bool pend_again(Replacement& replacement) {
  const std::wstring wide = wide_path(replacement.temporary);
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE || !set_delete_pending(file, true)) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileW(wide.c_str());
    return false;
  }
  replacement.handle = descriptor_of(file, replacement.target);
  return true;
}

}  // namespace

std::string directory_of(const std::string& path) {
  // The root of a share, \\server\share, is a folder of its own.
  std::size_t root = 0;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    const std::size_t server_end = path.find_first_of("\\/", 2);
    if (server_end == std::string::npos) return path;
    const std::size_t share_end = path.find_first_of("\\/", server_end + 1);
    if (share_end == std::string::npos) return path;
    root = share_end;
  } else if (path.size() >= 2 && path[1] == ':') {
    root = 2;  // C:QUOTES.ASC is in the current folder of drive C
  }
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos || slash < root) return root == 2 ? path.substr(0, 2) : ".";
  if (slash == root && root != 0 && path[1] == ':') return path.substr(0, 3);  // C:\QUOTES.ASC
  if (slash == 0) return path.substr(0, 1);                                     // \QUOTES.ASC
  if (slash == root) return path.substr(0, root);                               // \\server\share\QUOTES.ASC
  return path.substr(0, slash);
}

std::string name_in_folder(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) return path.substr(slash + 1);
  return path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
}

// Windows keeps no hold on a folder: every call takes the full path.
FolderSyncs::~FolderSyncs() = default;

Replacement begin_replacement(const std::string& path) {
  if (path.empty()) fail_open(path, ERROR_PATH_NOT_FOUND);
  // No folder is held on Windows: target and temporary are paths as given,
  // made whole for each call.
  Replacement replacement;
  replacement.target = path;
  const std::wstring target = full_wide_path(path);

  // Fail now where a plain open for writing would: a read-only file, no
  // right to write, a folder of that name, a missing folder. A host that
  // holds the screen open is no such failure: the rename waits for it.
  const HANDLE existing = CreateFileW(target.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD open_error = existing == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (existing == INVALID_HANDLE_VALUE && open_error != ERROR_FILE_NOT_FOUND &&
      open_error != ERROR_SHARING_VIOLATION) {
    fail_open(path, open_error);
  }
  const bool exists = existing != INVALID_HANDLE_VALUE || open_error == ERROR_SHARING_VIOLATION;
  // A read-only file refuses a plain open for writing on Windows, to every
  // account; not every layer below says so (wine running as root).
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (exists && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
    fail_open(path, ERROR_ACCESS_DENIED);
  }
  if (existing != INVALID_HANDLE_VALUE) {
    // NUL, COM1 and files with further hard links are written in place:
    // a replacement would lose what they are.
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = GetFileType(existing) == FILE_TYPE_DISK;
    if (!disk || (GetFileInformationByHandle(existing, &info) && info.nNumberOfLinks > 1)) {
      replacement.handle = descriptor_of(existing, path);
      replacement.in_place = true;
      return replacement;
    }
    CloseHandle(existing);
  }
  if (const DWORD error = create_temporary(replacement)) {
    if (exists && error == ERROR_ACCESS_DENIED) {
      add_notice(in_place_notice(path, "as its folder takes no new file", static_cast<int>(error)));
      replacement.handle = descriptor_of(open_in_place(target, path), path);
      replacement.in_place = true;
      return replacement;
    }
    fail_open(path, error);
  }
  remove_stale_temporaries(replacement);
  return replacement;
}

void commit_replacement(Replacement& replacement, const std::string& path, FolderSyncs*) {
  int handle = std::exchange(replacement.handle, -1);
  if (replacement.in_place) {
    if (const DWORD error = end_in_place(os_handle(handle))) {
      close_descriptor(handle);
      fail_action("write", path, error);
    }
    if (!close_descriptor(handle)) fail_action("close", path, GetLastError());
    return;
  }
  // Closing a delete-pending file removes it: every failure before the
  // disposition is cleared leaves nothing.
  const auto give_up = [&](const char* action, DWORD error) {
    if (handle >= 0) close_descriptor(handle);
    replacement.temporary.clear();
    fail_action(action, path, error);
  };
  if (!FlushFileBuffers(os_handle(handle))) give_up("write", GetLastError());

  const std::wstring target = full_wide_path(replacement.target);
  const std::wstring temporary = full_wide_path(replacement.temporary);
  const ULONGLONG deadline = GetTickCount64() + held_retry_milliseconds;
  DWORD pause = first_pause_milliseconds;
  for (;;) {
    DWORD error = 0;
    const TargetState state = probe_target(target, error);
    if (state != TargetState::held) {
      // From here to the rename the file has a name that outlives the
      // process; the held name lets an interrupt remove it, never in the
      // middle of the rename.
      hold_temporary(-1, replacement.temporary);
      if (!set_delete_pending(os_handle(handle), false)) {
        error = GetLastError();
        release_temporary(-1, replacement.temporary);
        give_up("replace", error);
      }
      // ReplaceFileW and MoveFileExW open the file themselves.
      const bool closed = close_descriptor(std::exchange(handle, -1));
      const DWORD close_error = closed ? 0 : GetLastError();
      bool renamed = false;
      bool old_gone = false;  // ReplaceFileW took the old screen but did not put the new one
      if (closed) {
        if (state == TargetState::free) {
          renamed = ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                 nullptr, nullptr) != 0;
          error = renamed ? 0 : GetLastError();
          // Without a backup name, this error means the old file is gone
          // and the new one still under its temporary name: finish the move.
          if (!renamed && error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
            renamed = MoveFileExW(temporary.c_str(), target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            old_gone = !renamed;
            if (!renamed) error = GetLastError();
          }
        } else {
          renamed = MoveFileExW(temporary.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
          error = renamed ? 0 : GetLastError();
        }
      } else {
        error = close_error;
      }
      if (renamed) {
        release_temporary(-1, replacement.temporary);
        replacement.temporary.clear();
        return;
      }
      // A host that opened the screen in the moment since the probe (Windows
      // then says the replaced file could not be removed; both keep their
      // names).
      const bool held_now = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                            error == ERROR_UNABLE_TO_REMOVE_REPLACED;
      if (closed && held_now && GetTickCount64() < deadline && pend_again(replacement)) {
        handle = std::exchange(replacement.handle, -1);
        release_temporary(-1, replacement.temporary);
      } else if (closed && error == ERROR_ACCESS_DENIED && state == TargetState::free) {
        // The target may be written but not renamed over (no right to
        // delete it): written in place, as a plain open would.
        try {
          copy_in_place(replacement, path);
        } catch (const Failure&) {
          DeleteFileW(temporary.c_str());
          release_temporary(-1, replacement.temporary);
          replacement.temporary.clear();
          throw;
        }
        DeleteFileW(temporary.c_str());
        release_temporary(-1, replacement.temporary);
        replacement.temporary.clear();
        add_notice(in_place_notice(path, "as the folder refused the rename", static_cast<int>(error)));
        return;
      } else {
        // With the old screen gone, the new one stays under its temporary
        // name rather than no screen at all.
        if (!old_gone) DeleteFileW(temporary.c_str());
        release_temporary(-1, replacement.temporary);
        give_up("replace", error);
      }
    }
    if (GetTickCount64() >= deadline) {
      give_up("replace", ERROR_SHARING_VIOLATION);
    }
    Sleep(pause);
    pause = std::min(pause * 2, longest_pause_milliseconds);
  }
}

// Windows has no sync of a folder (FlushFileBuffers on one is refused):
// NTFS writes the rename to its log, and MOVEFILE_WRITE_THROUGH returns
// only once it is there.
void sync_folders(FolderSyncs& later) { later.folders.clear(); }

void abandon_replacement(Replacement& replacement) {
  if (replacement.handle >= 0) {
    // In place, what was written stays, cut after it, as after a plain open.
    if (replacement.in_place) (void)end_in_place(os_handle(replacement.handle));
    // Delete-pending: closing removes the temporary file.
    close_descriptor(std::exchange(replacement.handle, -1));
  }
  replacement.temporary.clear();
}

// Paths are whole here and no folder is held: the replacement's own
// sharing rules are the only lock.
HeldFolderLock hold_folder_locked(const std::string&) { return {}; }

void release_folder(HeldFolderLock& hold) { hold = {}; }

HeldFolderLock hold_folder_open(const std::string&) { return {}; }

// Windows takes no folder lock yet.
int try_lock_held_folder(HeldFolderLock&) { return ERROR_NOT_SUPPORTED; }

void remove_fixed_leftovers(const HeldFolderLock&) {}

}  // namespace quoxel
