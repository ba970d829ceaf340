// SPDX-License-Identifier: MIT
#include "import/import_files.h"

#include <windows.h>

#include "base/failure.h"
#include "base/wide_path_windows.h"

namespace quoxel {
namespace {

// Does its file work through the wide-character Win32 calls, with wide_utf8_name widening names on
// the way in and utf8_name turning found names back. An empty wide name stands for one that is not
// UTF-8: path_kind, file_size and first_bytes answer it with missing, 0 or empty, while opening an
// input or entering a folder fails. InputFile keeps its handle as an integer, where -1 is
// INVALID_HANDLE_VALUE, and read_some and the destructor both test for that mark.
std::string utf8_name(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string name(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, name.data(), size, nullptr, nullptr);
  name.pop_back();
  return name;
}

// Being noreturn, it lets read_some end on this call without a return value.
[[noreturn]] void fail_on(const std::string& action, const std::string& name, DWORD error) {
  fail_errno(action + " " + message_quote(name), name, static_cast<int>(error));
}

}  // namespace

PathKind path_kind(const std::string& path) {
  const std::wstring wide = wide_utf8_name(path);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::folder;
  return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::other : PathKind::regular;
}

std::int64_t file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const std::wstring wide = wide_utf8_name(path);
  if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return 0;
  // The size comes in two 32-bit halves. The high one is widened before the shift, since shifting
  // a 32-bit value by 32 is undefined; high 1 and low 5 give 4294967301.
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::vector<std::string> folder_files(const std::string& folder) {
  // Either separator may already end the folder: "a/" stays as it is, "a" becomes "a\". The prefix
  // serves both the search pattern and the returned paths.
  const bool ends = folder.ends_with('/') || folder.ends_with('\\');
  const std::string prefix = folder + (ends ? "" : "\\");
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(wide_utf8_name(prefix + "*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) fail_on("read the folder", folder, GetLastError());
  std::vector<std::string> files;
  do {
    const std::string file = utf8_name(found.cFileName);
    // In a do-while, continue goes to the condition, so FindNextFileW still moves on to the next
    // entry.
    if (file.empty() || file.starts_with('.')) continue;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DEVICE)) continue;
    files.push_back(prefix + file);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return files;
}

InputFile::InputFile(const std::string& name) : standard(name == "-") {
  HANDLE file = INVALID_HANDLE_VALUE;
  if (standard) {
    file = GetStdHandle(STD_INPUT_HANDLE);
    // No standard input at all (a scheduled task): nothing to read.
    if (file == nullptr) file = INVALID_HANDLE_VALUE;
  } else {
    const std::wstring wide = wide_utf8_name(name);
    if (wide.empty()) fail("open " + message_quote(name) + " for reading", name, "the name is not UTF-8");
    // Sharing read, write and delete lets the open succeed while another program has the file open
    // for writing, and lets others rename or delete it meanwhile.
    file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      fail_errno("open " + message_quote(name) + " for reading", name, static_cast<int>(GetLastError()));
    }
  }
  handle = reinterpret_cast<std::intptr_t>(file);
}

InputFile::~InputFile() {
  // The standard input handle belongs to the process, so it stays open.
  if (!standard && handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

std::size_t read_some(InputFile& file, char* chunk, std::size_t size, const std::string& name) {
  // Only a missing standard input leaves -1 here, because a named file that does not open throws
  // in the constructor. It reads as empty input.
  if (file.handle == -1) return 0;
  DWORD got = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(file.handle), chunk, static_cast<DWORD>(size), &got, nullptr)) return got;
  const DWORD error = GetLastError();
  // The writer of a pipe has closed it: the end of the input.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  fail_on("read", name, error);
}

std::string first_bytes(const std::string& path, std::size_t size) {
  const std::wstring wide = wide_utf8_name(path);
  if (wide.empty()) return {};
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes(size, '\0');
  DWORD got = 0;
  // A failed read counts as no bytes, so the resize below gives an empty string.
  if (!ReadFile(file, bytes.data(), static_cast<DWORD>(size), &got, nullptr)) got = 0;
  CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

void enter_board_folder(const std::string& folder) {
  const std::wstring wide = wide_utf8_name(folder);
  // Checked before the system call so that a bad name gets its own message and not a system error
  // code.
  if (wide.empty()) fail("enter " + message_quote(folder), folder, "the name is not UTF-8");
  if (!SetCurrentDirectoryW(wide.c_str())) fail_on("enter", folder, GetLastError());
}

}  // namespace quoxel
