// SPDX-License-Identifier: MIT
// Replacing a screen on Windows. The temporary file beside the target is
// delete-pending while it is written, so that a process killed outright
// leaves nothing; the disposition is cleared just before the rename. The
// rename is one call on the temporary's own handle, which stays open until
// after it: the new file takes the old one's name in one step
// (FileRenameInfoEx with POSIX semantics where Windows has it, else
// FileRenameInfo, the call beneath MoveFileExW), so there is no moment
// without the file. What ReplaceFileW kept, the old file's DACL, its owner
// where this account may give it, and its attributes, is put on the new
// file first. A host showing the screen to a caller may hold it open
// without sharing its deletion: the rename is then tried again for a
// while before the run gives up, saying so.
//
// A live run holds every temporary file of its own open from its creation
// until after the rename; so a file of the temporary pattern that no one
// holds open is a leftover of a run killed in the moment between the
// cleared disposition and the rename, and the next replacement in that
// folder removes it at once, if it is this account's.
#include "base/file_replacement.h"
#include "base/folder_hold_windows.h"

#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/held_temporary.h"
#include "base/kill_point_windows.h"
#include "base/leftover_files_windows.h"
#include "base/wide_path_windows.h"

namespace quoxel {
namespace {

// A board node shows a screen for seconds at a time; longer than this and
// the screen is held for good, which the operator must hear of.
constexpr ULONGLONG held_retry_milliseconds = 10'000;
constexpr DWORD first_pause_milliseconds = 50;
constexpr DWORD longest_pause_milliseconds = 1'000;
// How long a run waits for another run's lock on a folder.
constexpr ULONGLONG lock_wait_milliseconds = 5'000;
constexpr DWORD lock_pause_milliseconds = 20;
// FILE_INFO_BY_HANDLE_CLASS's FileRenameInfoEx (Windows 10 1607), which
// mingw-w64's headers name only for later targets.
constexpr auto file_rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
// The attributes a new screen takes from the one it replaces.
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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

// A new file of the fixed pattern beside the target, delete-pending from the
// start. CREATE_NEW makes it safe; the number only has to make a clash rare.
// 0 or the Win32 error.
DWORD create_temporary(Replacement& replacement) {
  std::uint64_t pick = name_seed();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_path_for(replacement.target, next_temporary_name(pick));
    const std::wstring wide = wide_path(name);
    // WRITE_DAC and, where the account has it, WRITE_OWNER: the old
    // screen's rights go onto this file before the rename.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC | WRITE_OWNER,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
      file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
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

// Whether the target can be renamed over now: a host that holds it open
// without sharing its deletion makes the rename fail, so it is asked
// first. The probe only asks; it changes nothing.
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

// The finished temporary file's content, read from its own handle, written
// over the target in place, where the target may be written but not
// renamed over.
void copy_in_place(HANDLE from, const Replacement& replacement, const std::string& path) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(from, start, nullptr, FILE_BEGIN)) {
    fail_action("read back the new content of", path, GetLastError());
  }
  // Shared with no one: a screen that another process holds open is never
  // written in place.
  const HANDLE to = CreateFileW(full_wide_path(replacement.target).c_str(), GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (to == INVALID_HANDLE_VALUE) fail_open(path, GetLastError());
  const auto give_up = [&](const char* action, DWORD error) {
    CloseHandle(to);
    fail_action(action, path, error);
  };
  unsigned char chunk[16384];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(from, chunk, sizeof chunk, &got, nullptr)) give_up("read back the new content of", GetLastError());
    if (got == 0) break;
    DWORD put = 0;
    kill_point();
    if (!WriteFile(to, chunk, got, &put, nullptr)) give_up("write", GetLastError());
    if (put != got) give_up("write", ERROR_DISK_FULL);
  }
  kill_point();
  if (const DWORD error = end_in_place(to)) give_up("write", error);
  if (!CloseHandle(to)) fail_action("close", path, GetLastError());
}

// Whether the file open at file has this DACL (byte for byte) under the
// same protection from inheritance.
bool same_rights(HANDLE file, const ACL* dacl, SECURITY_DESCRIPTOR_CONTROL control) {
  PACL now = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &now, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL now_control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &now_control, &revision);
  const bool same = (now_control & SE_DACL_PROTECTED) == (control & SE_DACL_PROTECTED) &&
                    (now == nullptr) == (dacl == nullptr) &&
                    (now == nullptr || (now->AclSize == dacl->AclSize && std::memcmp(now, dacl, now->AclSize) == 0));
  LocalFree(descriptor);
  return same;
}

bool same_owner(HANDLE file, PSID owner) {
  PSID now = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &now, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool same = now && EqualSid(now, owner);
  LocalFree(descriptor);
  return same;
}

// Puts the old file's DACL (protected from inheritance as it was), its
// owner where this account may give it, and its attributes on the new
// file, as ReplaceFileW would: 0, or the error when the new file does not
// end with the old one's DACL. A file system that keeps no rights (FAT)
// has none to keep.
DWORD keep_rights(HANDLE file, const std::wstring& target) {
  const HANDLE old = CreateFileW(target.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (old == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = 0;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(old, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                      &dacl, nullptr, &descriptor) == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // Only a DACL that differs from the one the new file was given: a
    // rewrite of the same one is at best idle, and under wine, which keeps
    // rights as mode bits, not even that.
    if (!same_rights(file, dacl, control)) {
      const SECURITY_INFORMATION which =
          DACL_SECURITY_INFORMATION |
          ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
      error = SetSecurityInfo(file, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
      // Read back: a layer that keeps rights in another form (wine's mode
      // bits) may hold something else than it was given.
      if (error == ERROR_SUCCESS && !same_rights(file, dacl, control)) error = ERROR_NOT_SUPPORTED;
    }
    // The owner only where this account may set it (its own, or with the
    // right to restore files): elsewhere the new file is the account's, as
    // after ReplaceFileW.
    if (error == ERROR_SUCCESS && owner && !same_owner(file, owner)) {
      (void)SetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr);
    }
    LocalFree(descriptor);
  }
  if (error == ERROR_SUCCESS) {
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(old, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & kept_attributes) != 0) {
      FILE_BASIC_INFO now{};
      now.FileAttributes = basic.FileAttributes & kept_attributes;
      if (!SetFileInformationByHandle(file, FileBasicInfo, &now, sizeof now)) error = GetLastError();
    }
  }
  CloseHandle(old);
  return error;
}

// Renames the open file over the one at target (a full path, which the
// call takes whole: wine reads a bare name against the current folder), as
// one step. 0 or the error.
DWORD rename_over(HANDLE file, const std::wstring& name) {
  const DWORD size = static_cast<DWORD>(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]());
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.get());
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  // FileRenameInfoEx's flags share the first four bytes with
  // FileRenameInfo's ReplaceIfExists.
  const DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  std::memcpy(buffer.get(), &flags, sizeof flags);
  if (SetFileInformationByHandle(file, file_rename_info_ex, info, size)) return 0;
  const DWORD error = GetLastError();
  // Older Windows, wine and some file systems know no FileRenameInfoEx.
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
    return error;
  }
  const DWORD replace = 0;
  std::memcpy(buffer.get(), &replace, sizeof replace);
  info->ReplaceIfExists = TRUE;
  return SetFileInformationByHandle(file, FileRenameInfo, info, size) ? 0 : GetLastError();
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
  if (exists) {
    if (const DWORD error = keep_rights(os_handle(replacement.handle), target)) {
      // The new file cannot be given the old one's rights (a file system
      // that cannot hold them, no right to set them): written in place, as
      // a plain open would, so that who may read it stays. Decided before
      // a byte is written, so that an import journals it as in place.
      close_descriptor(std::exchange(replacement.handle, -1));
      replacement.temporary.clear();
      add_notice(in_place_notice(path, "as its rights could not be given to a new file", static_cast<int>(error)));
      replacement.handle = descriptor_of(open_in_place(target, path), path);
      replacement.in_place = true;
      return replacement;
    }
  }
  remove_leftover_temporaries(replacement.target);
  return replacement;
}

std::optional<Failure> replacement_refusal(const std::string& path) {
  const auto refusal = [&](DWORD error) {
    return Failure{"open " + message_quote(path) + " for writing", path, system_reason(static_cast<int>(error))};
  };
  if (path.empty()) return refusal(ERROR_PATH_NOT_FOUND);
  // The open that begin_replacement makes first, which changes nothing:
  // no byte is written and the file is not cut.
  const std::wstring target = full_wide_path(path);
  const HANDLE existing = CreateFileW(target.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD open_error = existing == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
  if (open_error == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (open_error != 0 && open_error != ERROR_SHARING_VIOLATION) return refusal(open_error);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return refusal(ERROR_ACCESS_DENIED);
  }
  return std::nullopt;
}

void commit_replacement(Replacement& replacement, const std::string& path, FolderSyncs*) {
  int handle = std::exchange(replacement.handle, -1);
  if (replacement.in_place) {
    kill_point();
    if (const DWORD error = end_in_place(os_handle(handle))) {
      close_descriptor(handle);
      fail_action("write", path, error);
    }
    if (!close_descriptor(handle)) fail_action("close", path, GetLastError());
    return;
  }
  // Closing a delete-pending file removes it: every failure while the
  // disposition is set leaves nothing.
  const auto let_go = [&] {
    if (handle >= 0) close_descriptor(std::exchange(handle, -1));
    replacement.temporary.clear();
  };
  const auto give_up = [&](const char* action, DWORD error) {
    let_go();
    fail_action(action, path, error);
  };
  const HANDLE file = os_handle(handle);
  if (!FlushFileBuffers(file)) give_up("write", GetLastError());

  const std::wstring target = full_wide_path(replacement.target);
  const ULONGLONG deadline = GetTickCount64() + held_retry_milliseconds;
  DWORD pause = first_pause_milliseconds;
  for (;;) {
    DWORD error = 0;
    TargetState state = probe_target(target, error);
    if (state != TargetState::held) {
      // From here to the rename the file has a name that outlives the
      // process; the held name lets an interrupt remove it, never in the
      // middle of the rename.
      hold_temporary(-1, replacement.temporary);
      kill_point();
      if (!set_delete_pending(file, false)) {
        error = GetLastError();
        release_temporary(-1, replacement.temporary);
        give_up("replace", error);
      }
      kill_point();
      error = rename_over(file, target);
      if (error == 0) {
        release_temporary(-1, replacement.temporary);
        kill_point();
        // As MOVEFILE_WRITE_THROUGH does: the rename on the disk before
        // the run goes on.
        (void)FlushFileBuffers(file);
        replacement.temporary.clear();
        if (!close_descriptor(std::exchange(handle, -1))) fail_action("close", path, GetLastError());
        return;
      }
      // Not renamed: delete-pending again, so that nothing outlives the run.
      const bool pending = set_delete_pending(file, true);
      release_temporary(-1, replacement.temporary);
      if (!pending) {
        const std::wstring temporary = full_wide_path(replacement.temporary);
        let_go();
        DeleteFileW(temporary.c_str());
        fail_action("replace", path, error);
      }
      // A host that opened the screen in the moment since the probe: the
      // rename is refused (access denied, or a sharing violation).
      DWORD again = 0;
      state = probe_target(target, again);
      if (state == TargetState::free && error == ERROR_ACCESS_DENIED) {
        // The target may be written but not renamed over (no right to
        // delete it): written in place, as a plain open would.
        try {
          copy_in_place(file, replacement, path);
        } catch (const Failure&) {
          let_go();
          throw;
        }
        let_go();
        add_notice(in_place_notice(path, "as the folder refused the rename", static_cast<int>(error)));
        return;
      }
      if (state != TargetState::held) give_up("replace", error);
    }
    if (GetTickCount64() >= deadline) {
      let_go();
      fail("replace " + message_quote(path), path,
           system_reason(ERROR_SHARING_VIOLATION) + ": another program (a node showing it?) held it open through " +
               std::to_string(held_retry_milliseconds / 1000) + " s of tries, and the old one stays");
    }
    Sleep(pause);
    pause = std::min(pause * 2, longest_pause_milliseconds);
  }
}

// Windows has no sync of a folder (FlushFileBuffers on one is refused):
// NTFS writes the rename to its log, and the flush of the renamed file
// after it (as MOVEFILE_WRITE_THROUGH does) returns only once it is there.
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

// Windows cannot lock a folder itself: the lock is a byte of a hidden file
// in it, ".quoxel-lock", taken with LockFileEx and held with its handle
// until the folder is let go. The file stays: removing it would let a run
// that opened it meanwhile lock a file no longer there. It may be anyone's
// (it is only locked, never read or written), but a link or a junction
// under its name is not followed, and is no lock. A folder is held by a
// handle on the folder itself (which the journal's calls take names
// relative to); the lock file's handle waits beside it here.
namespace {

// A held folder: its handle's descriptor, its whole path, and its lock
// file's handle once a lock was tried.
struct HeldFolder {
  int folder;
  std::wstring path;
  HANDLE lock = INVALID_HANDLE_VALUE;
};

std::vector<HeldFolder>& held_folders() {
  static std::vector<HeldFolder> folders;
  return folders;
}

HeldFolder* held_folder(int handle) {
  for (HeldFolder& held : held_folders()) {
    if (held.folder == handle) return &held;
  }
  return nullptr;
}

// Opens the lock file of the folder at path: 0 or the error.
DWORD open_lock_file(const std::wstring& folder, HANDLE& file) {
  const wchar_t last = folder.empty() ? L'\\' : folder.back();
  const std::wstring name = folder + (last == L'\\' ? L"" : L"\\") + folder_lock_name;
  file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    return ERROR_CANT_ACCESS_FILE;
  }
  return 0;
}

}  // namespace

HeldFolderLock hold_folder_open(const std::string& dir) {
  const HANDLE folder = CreateFileW(full_wide_path(dir).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) fail_action("open the folder", dir, GetLastError());
  const int handle = _open_osfhandle(reinterpret_cast<intptr_t>(folder), _O_RDONLY | _O_BINARY);
  if (handle < 0) {
    CloseHandle(folder);
    fail_action("open the folder", dir, ERROR_TOO_MANY_OPEN_FILES);
  }
  std::wstring path = full_wide_path(dir);
  if (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  held_folders().push_back({handle, std::move(path)});
  HeldFolderLock hold;
  hold.handle = handle;
  return hold;
}

std::wstring held_folder_path(int handle) {
  const HeldFolder* held = held_folder(handle);
  return held ? held->path : std::wstring();
}

// ERROR_LOCK_VIOLATION (Windows' word for EWOULDBLOCK) while another run
// holds the lock.
int try_lock_held_folder(HeldFolderLock& hold) {
  if (hold.locked) return 0;
  if (hold.handle < 0) return ERROR_INVALID_HANDLE;
  HeldFolder* found = held_folder(hold.handle);
  if (!found) return ERROR_INVALID_HANDLE;
  if (found->lock == INVALID_HANDLE_VALUE) {
    if (const DWORD error = open_lock_file(found->path, found->lock)) return static_cast<int>(error);
  }
  OVERLAPPED at{};
  if (!LockFileEx(found->lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    return static_cast<int>(error == ERROR_IO_PENDING ? ERROR_LOCK_VIOLATION : error);
  }
  hold.locked = true;
  return 0;
}

HeldFolderLock hold_folder_locked(const std::string& dir) {
  HeldFolderLock hold = hold_folder_open(dir);
  const ULONGLONG started = GetTickCount64();
  for (;;) {
    const int error = try_lock_held_folder(hold);
    if (error == 0 || error != ERROR_LOCK_VIOLATION) return hold;  // locked, or no locks here
    if (GetTickCount64() - started >= lock_wait_milliseconds) {
      add_notice("the lock on the folder " + message_quote(dir) +
                 " was still held by another run (or another account) after 5 s: went on without it");
      return hold;
    }
    Sleep(lock_pause_milliseconds);
  }
}

// Closing the lock file's handle lets go of its lock.
void release_folder(HeldFolderLock& hold) {
  auto& folders = held_folders();
  for (auto held = folders.begin(); held != folders.end();) {
    if (held->folder == hold.handle) {
      if (held->lock != INVALID_HANDLE_VALUE) CloseHandle(held->lock);
      held = folders.erase(held);
    } else {
      ++held;
    }
  }
  if (hold.handle >= 0) close_descriptor(hold.handle);
  hold = {};
}

// The leftovers under a replacement's names go with the next replacement
// in that folder, or the next import (see leftover_files_windows.h),
// whoever holds the lock.
void remove_fixed_leftovers(const HeldFolderLock&) {}

}  // namespace quoxel
