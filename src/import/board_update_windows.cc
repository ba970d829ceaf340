// SPDX-License-Identifier: MIT
// The board's files rewritten on Windows, by the same protocol as on
// Linux: the board folder's lock (see hold_folder_locked), the rollback
// journal of base/board_journal.h written and flushed before the first
// byte changes and removed once both files are on the disk, and a hot
// journal carried out by the next import under the lock. The new content
// waits in a delete-pending temporary beside the target and is renamed
// over it in one step (see file_replacement_windows.cc); in place it waits
// in a delete-on-close scratch file beside it, and the old bytes it
// overwrites go into the journal on the disk. A replaced file's old one
// keeps its second name (.quoxel-old-NAME) until the end: a hard link,
// or, where the file system has none (FAT), a flushed copy.
//
// The journal's rules are the ground floor's (base/board_journal.h), over
// the Windows calls of board_journal_windows.cc.
#include "import/board_update.h"

#include <windows.h>
#include <io.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/board_journal.h"
#include "base/failure.h"
#include "base/kill_point_windows.h"
#include "base/leftover_files_windows.h"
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

// Where a file of that name goes beside path.
std::string beside(const std::string& path, const std::string& name) {
  const std::string folder = directory_of(path);
  if (folder == "." && name_in_folder(path) == path) return name;
  const char last = folder.empty() ? '\\' : folder.back();
  return folder + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + name;
}

std::uint64_t name_seed() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return ((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) ^
         (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
}

// A file for bytes that wait, deleted when it is closed, also when the run
// is killed: beside path under a replacement's name where its folder takes
// one, else in the temporary folder. It is made with that disposition in
// one call, so no moment leaves an empty file behind.
int make_scratch(const std::string& path) {
  static std::uint64_t pick = name_seed();
  wchar_t spare[MAX_PATH + 1] = {};
  const DWORD spare_length = GetTempPathW(MAX_PATH + 1, spare);
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 200; ++attempt) {
    const std::string name = next_temporary_name(pick);
    std::wstring wide;
    if (attempt < 100) {
      wide = full_wide_path(beside(path, name));
    } else if (spare_length > 0 && spare_length <= MAX_PATH) {
      wide = std::wstring(spare) + std::wstring(name.begin(), name.end());
    } else {
      break;
    }
    const HANDLE file =
        CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS) error = ERROR_FILE_EXISTS;
      // A folder that takes no new file: the temporary folder instead.
      if (error != ERROR_FILE_EXISTS && attempt < 100) attempt = 99;
      continue;
    }
    const int handle = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
    if (handle < 0) {
      CloseHandle(file);
      error = ERROR_TOO_MANY_OPEN_FILES;
      break;
    }
    return handle;
  }
  fail_win("make a scratch file for the new " + message_quote(path), path, error);
}

OVERLAPPED at_offset(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}

// Writes bytes at offset (below 0: where the file stands). 0 or the error.
DWORD write_at(HANDLE file, std::int64_t offset, const char* bytes, std::size_t size) {
  while (size > 0) {
    OVERLAPPED at = at_offset(offset);
    const DWORD want = size < copy_chunk ? static_cast<DWORD>(size) : copy_chunk;
    DWORD put = 0;
    if (!WriteFile(file, bytes, want, &put, offset < 0 ? nullptr : &at)) return GetLastError();
    if (put == 0) return ERROR_DISK_FULL;
    bytes += put;
    size -= put;
    if (offset >= 0) offset += put;
  }
  return 0;
}

// Copies [from, from + size) of in to out at to (below 0: where it
// stands), with a kill point before each piece that goes to out in place.
// 0 or the error.
DWORD copy_range(HANDLE in, std::int64_t from, HANDLE out, std::int64_t to, std::int64_t size) {
  static char chunk[copy_chunk];
  while (size > 0) {
    const DWORD want = size < copy_chunk ? static_cast<DWORD>(size) : copy_chunk;
    OVERLAPPED at = at_offset(from);
    DWORD got = 0;
    if (!ReadFile(in, chunk, want, &got, &at)) {
      const DWORD error = GetLastError();
      return error == ERROR_HANDLE_EOF ? ERROR_READ_FAULT : error;
    }
    if (got == 0) return ERROR_READ_FAULT;  // shorter than it was
    if (to >= 0) kill_point();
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
  kill_point();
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

// Gives the old file at target its second name, aside, replacing what a
// killed run left there: a hard link, or where the file system has none
// (or the file is held open) and may_copy, a copy of it, flushed. 0 or the error; on an error no
// second name is left.
DWORD keep_aside(const std::string& target, const std::string& aside, bool may_copy) {
  const std::wstring from = full_wide_path(target);
  const std::wstring to = full_wide_path(aside);
  DeleteFileW(to.c_str());
  // A file that another program holds open without sharing its deletion
  // cannot lose a name while it is held, so a second name made now might
  // outlive the run: it gets a copy.
  const HANDLE probe = CreateFileW(from.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool held = probe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
  if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
  kill_point();
  if (!held && CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return 0;
  if (!may_copy) return held ? ERROR_SHARING_VIOLATION : GetLastError();
  const HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return GetLastError();
  const HANDLE out =
      CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    CloseHandle(in);
    return error;
  }
  LARGE_INTEGER size{};
  DWORD error = GetFileSizeEx(in, &size) ? copy_range(in, 0, out, -1, size.QuadPart) : GetLastError();
  if (error == 0 && !FlushFileBuffers(out)) error = GetLastError();
  if (!CloseHandle(out) && error == 0) error = GetLastError();
  CloseHandle(in);
  if (error != 0) DeleteFileW(to.c_str());
  return error;
}

// Ctrl-C and Ctrl-Break wait while the files are put in place (and while an
// earlier import's journal is carried out), so that neither can land
// between the two; one that came meanwhile ends the run right after, with
// the status Windows gives a run ended by Ctrl-C, never 0. Closing the
// window or logging off waits for the commit, within the few seconds that
// Windows allows.
std::atomic<int> committing{0};
std::atomic<bool> interrupted{false};

BOOL WINAPI hold_off(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    if (committing.load() == 0) return FALSE;
    interrupted = true;
    return TRUE;
  }
  while (committing.load() > 0) Sleep(10);
  return FALSE;
}

struct InterruptsHeld {
  InterruptsHeld() {
    if (committing++ == 0) SetConsoleCtrlHandler(hold_off, TRUE);
  }
  ~InterruptsHeld() {
    if (--committing == 0) {
      SetConsoleCtrlHandler(hold_off, FALSE);
      if (interrupted.load()) {
        // Both files are whole, old or new: the run ends as Ctrl-C ends one.
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
      }
    }
  }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

}  // namespace

BoardFile::~BoardFile() {
  close_quietly(scratch);
  close_quietly(backup);
  // A second name still standing is the old content that a failed undo
  // could not give back, which the failure names, or the journal's way
  // back: it stays.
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
  // Seen once: a failing look later must not take a plain file for a device.
  file.regular = is_disk(file.replacement.handle);
  std::int64_t size = 0;
  if (file.regular && size_of(path, size)) file.old_size = static_cast<off_t>(size);
  const HANDLE reader = file.regular ? open_for_reading(path) : INVALID_HANDLE_VALUE;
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
  if (const DWORD error = write_at(os_handle(handle), -1, bytes.data(), bytes.size())) {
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
  if (!file.regular) return;  // NUL keeps nothing to restore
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
    DWORD error = copy_range(reader, file.kept_prefix, os_handle(file.backup), -1, file.old_size - file.kept_prefix);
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
    if (!file.regular) {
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
  if (file.existed && file.aside.empty()) {
    // The old file keeps a second name until the end, so that a later
    // step's failure can give it back (the journal may have made it).
    const std::string name = beside(replacement.target, aside_name(name_in_folder(replacement.target)));
    const DWORD error = keep_aside(replacement.target, name, undo_needed);
    if (error == 0) file.aside = name;
    if (error != 0 && undo_needed) {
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
    if (file.regular) {
      if (const DWORD error = restore_in_place(file)) {
        fail_win("put the old content of " + message_quote(path) + " back", path, error);
      }
    }
  } else if (!file.aside.empty()) {
    kill_point();
    if (!MoveFileExW(full_wide_path(file.aside).c_str(), full_wide_path(file.replacement.target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      fail("put the old content of " + message_quote(path) + " back", path,
           system_reason(static_cast<int>(GetLastError())) + "; it is kept as " + message_quote(file.aside));
    }
    file.aside.clear();
  } else if (!file.existed) {
    kill_point();
    if (!DeleteFileW(full_wide_path(file.replacement.target).c_str())) {
      fail_win("remove the new " + message_quote(path), path, GetLastError());
    }
  } else {
    fail("put the old content of " + message_quote(path) + " back", path, "no second copy of it could be kept");
  }
  file.put = false;
}

void finish_board_file(BoardFile& file) {
  if (!file.aside.empty()) {
    const std::string aside = std::exchange(file.aside, std::string());
    kill_point();
    if (!DeleteFileW(full_wide_path(aside).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      add_notice(message_quote(aside) + ", the old copy of " + message_quote(file.path) + ", could not be removed (" +
                 system_reason(static_cast<int>(GetLastError())) + "): the next import removes it");
    }
  }
  close_quietly(file.scratch);
  close_quietly(file.backup);
  if (file.replacement.in_place && file.replacement.handle >= 0) {
    // Flushed already: a failing close loses nothing that is not on the disk.
    if (_close(std::exchange(file.replacement.handle, -1)) != 0) {
      add_notice(message_quote(file.path) + ": closing it after the write failed");
    }
  }
}

// Volume and file index stand for device and inode; the time is in the
// 100-nanosecond steps of FILETIME, and on FAT in steps of 2 s, so that a
// change within them shows only in the size.
FileIdentity identify_board_file(const std::string& path) {
  FileIdentity identity;
  const HANDLE file = CreateFileW(full_wide_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &info)) {
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (error == ERROR_FILE_NOT_FOUND) return identity;
    fail_win("look at " + message_quote(path), path, error);
  }
  CloseHandle(file);
  identity.exists = true;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  identity.modified_ns = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
  return identity;
}

void confirm_unchanged(const std::string& path, const FileIdentity& seen) {
  const FileIdentity now = identify_board_file(path);
  if (now.exists != seen.exists || now.device != seen.device || now.inode != seen.inode || now.size != seen.size ||
      now.modified_ns != seen.modified_ns) {
    fail("write " + message_quote(path), path,
         "it changed after the import read it (another program wrote it); nothing was changed: run the import again");
  }
}

namespace {

// Which file the handle is open on: volume serial and file index.
void identity_of(int handle, const std::string& path, JournalEntry& entry) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(os_handle(handle), &info)) fail_win("write " + message_quote(path), path, GetLastError());
  entry.device = info.dwVolumeSerialNumber;
  entry.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

}  // namespace

bool journal_entry(BoardFile& file, int board, JournalEntry& entry) {
  const std::string& path = file.path;
  entry.target = path;
  JournalFileInfo named;
  if (journal_look(board, path, named) == 0 && named.kind == JournalFileKind::link) {
    fail("write " + message_quote(path), path,
         "it is a symbolic link or a junction, and an import's undo journal restores only the board's own files, "
         "never through a link; nothing was changed: put the file itself in the board's folder in place of the link");
  }
  if (!file.existed) {
    // The new file, once renamed in: the one to remove.
    entry.undo = JournalUndo::absent;
    identity_of(file.replacement.handle, path, entry);
    JournalFileInfo made;
    if (const int error = journal_handle_info(file.replacement.handle, made)) {
      fail_win("write " + message_quote(path), path, static_cast<DWORD>(error));
    }
    entry.old_size = made.size;
    return true;
  }
  if (file.replacement.in_place) {
    if (!file.regular) return false;
    entry.undo = JournalUndo::bytes;
    identity_of(file.replacement.handle, path, entry);
    entry.old_size = static_cast<std::uint64_t>(file.old_size);
    entry.kept_prefix = static_cast<std::uint64_t>(file.kept_prefix);
    entry.tail_size = entry.old_size - entry.kept_prefix;
    entry.tail_from = file.backup;
    entry.tail_at = 0;
    return true;
  }
  // Replaced: the old file under its second name beside it.
  const std::string aside = aside_name(path);
  DWORD error = file.replacement.target == path ? keep_aside(path, aside, true) : ERROR_NOT_SAME_DEVICE;
  JournalFileInfo kept;
  if (error == 0) error = static_cast<DWORD>(journal_look(board, aside, kept));
  if (error != 0) fail_win("keep the old content of " + message_quote(path), path, error);
  file.aside = aside;
  entry.undo = JournalUndo::aside;
  entry.aside = aside;
  entry.old_size = kept.size;
  entry.device = kept.device;
  entry.inode = kept.inode;
  return true;
}

// The board's folder held for the journal's calls, for as long as it lives.
struct BoardFolder {
  HeldFolderLock hold = hold_folder_open(".");
  BoardFolder() = default;
  BoardFolder(const BoardFolder&) = delete;
  BoardFolder& operator=(const BoardFolder&) = delete;
  ~BoardFolder() { release_folder(hold); }
};


BoardLock lock_board(const std::string& shown, bool& recovered) {
  BoardLock lock;
  lock.hold = hold_folder_open(".");
  wait_for_board_lock(lock.hold, shown, "quoxel-import");
  recovered = false;
  {
    InterruptsHeld held;
    recovered = carry_out_journal(lock.hold.handle);
    remove_aside_leftovers(lock.hold.handle);
  }
  // With no quoxel.dat, a leftover may be the only copy of it (an earlier
  // release's killed import could leave it so): it stays, and the import
  // names it.
  if (!quote_file_may_stand_aside()) remove_leftover_temporaries(journal_name);
  remove_leftover_scratch_files();
  return lock;
}

void put_board_files(BoardFile& first, BoardFile* second) {
  InterruptsHeld held;
  const BoardFolder board;
  commit_board_files(first, second, board.hold.handle);
}

void drop_aside(BoardFile& file) { DeleteFileW(full_wide_path(std::exchange(file.aside, std::string())).c_str()); }

// The renames back are written through (MOVEFILE_WRITE_THROUGH): there is
// no folder left to sync.
void sync_after_undo(const BoardFile&) {}

}  // namespace quoxel
