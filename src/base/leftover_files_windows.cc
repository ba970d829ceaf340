// SPDX-License-Identifier: MIT
#include "base/leftover_files_windows.h"

#include <windows.h>

#include <cwctype>

#include "base/account_windows.h"
#include "base/file_replacement.h"
#include "base/wide_path_windows.h"

namespace quoxel {
namespace {

bool set_delete_pending(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Removes the file at wide when no one holds it open, it has one name and
// is this account's (and, with empty_only, holds no byte). The open shares
// nothing, so it fails while any other handle is open; reparse points are
// opened as themselves, never followed.
void remove_when_unheld(const std::wstring& wide, bool empty_only) {
  const HANDLE file = CreateFileW(wide.c_str(), READ_CONTROL | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info) && info.nNumberOfLinks == 1 &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      (!empty_only || (info.nFileSizeHigh == 0 && info.nFileSizeLow == 0)) && owned_by_this_account(file)) {
    set_delete_pending(file);
  }
  CloseHandle(file);
}

// Where a file of that name goes in folder (a folder of directory_of's
// forms), as a wide path.
std::wstring in_folder(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  const wchar_t last = folder.back();
  return folder + (last == L'\\' || last == L'/' || last == L':' ? L"" : L"\\") + name;
}

// The plain name of an entry, when it is all ASCII (every name of ours is).
bool ascii_name(const wchar_t* wide, std::string& name) {
  name.clear();
  for (const wchar_t* at = wide; *at; ++at) {
    if (*at >= 0x80) return false;
    name += static_cast<char>(*at);
  }
  return true;
}

// "qxi", one to four hexadecimal digits, ".tmp": GetTempFileNameW's names
// with that prefix.
bool is_old_scratch_name(const std::string& name) {
  if (name.size() < 8 || name.size() > 11 || name.compare(0, 3, "qxi") != 0) return false;
  if (name.compare(name.size() - 4, 4, ".tmp") != 0 && name.compare(name.size() - 4, 4, ".TMP") != 0) return false;
  for (std::size_t at = 3; at < name.size() - 4; ++at) {
    if (!std::iswxdigit(static_cast<wint_t>(name[at]))) return false;
  }
  return true;
}

template <typename Wanted>
void sweep(const std::wstring& folder, const wchar_t* pattern, Wanted wanted, bool empty_only) {
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW(in_folder(folder, pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  std::string name;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (!ascii_name(found.cFileName, name) || !wanted(name)) continue;
    remove_when_unheld(in_folder(folder, found.cFileName), empty_only);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

void remove_leftover_temporaries(const std::string& path) {
  sweep(wide_path(directory_of(path)), L".*quoxel-*", [](const std::string& name) { return is_replacement_temporary(name); },
        false);
}

void remove_leftover_scratch_files() {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return;
  sweep(folder, L"qxi*.tmp", is_old_scratch_name, true);
}

}  // namespace quoxel
