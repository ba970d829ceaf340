// SPDX-License-Identifier: MIT
#include <windows.h>

#include "base/failure.h"

#include <cstdio>

namespace quoxel {
namespace {

// Renders names, system errors and message lines for Windows, working in UTF-16 and handing back
// UTF-8. Names are first decoded to characters, so quoting and the event log judge letters rather
// than bytes. A finished line goes either to the Application log with the working folder added, or
// to standard error, where a console and a redirected stream are written differently.
std::wstring wide_in(UINT code_page, DWORD flags, std::string_view bytes) {
  const int length = static_cast<int>(bytes.size());
  // The first call only measures. With MB_ERR_INVALID_CHARS, malformed input gives 0 here, and the
  // empty result is what tells characters_of to try the other code page.
  const int size = MultiByteToWideChar(code_page, flags, bytes.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, flags, bytes.data(), length, wide.data(), size);
  return wide;
}

std::string utf8_of(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// The name's characters: UTF-8 when its bytes are that, as a companion's
// command line gives them; otherwise code page 437, the board's own.
std::wstring characters_of(std::string_view bytes) {
  if (bytes.empty()) return {};
  std::wstring wide = wide_in(CP_UTF8, MB_ERR_INVALID_CHARS, bytes);
  // For example, "Caf" followed by byte 0x82 and a space is not valid UTF-8, so it is read again
  // as code page 437, where 0x82 is é.
  if (wide.empty()) wide = wide_in(437, 0, bytes);
  return wide;
}

// The second range takes in DEL and the C1 controls, which UTF-8 input can carry as two bytes: C2
// 85 becomes U+0085.
bool is_control(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// GetConsoleMode fails for a file or a pipe, which is how redirected output is told from a
// console.
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// The event of each priority, with the ids of packaging/windows/quoxel-events.mc.
struct EventKind {
  LinePriority priority;
  WORD type;
  DWORD id;
};
constexpr EventKind event_kinds[] = {
    {LinePriority::failure, EVENTLOG_ERROR_TYPE, 1},
    {LinePriority::notice, EVENTLOG_WARNING_TYPE, 2},
};

// ReportEventW takes a string of at most 31,839 characters.
constexpr std::size_t max_event_characters = 31000;

std::wstring working_folder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, folder.data());
  // The size asked for counts the terminating null, while a successful second call returns the
  // length without it. A length not below size means the folder grew longer in between and the
  // buffer was not filled, so the result is empty.
  folder.resize(length < size ? length : 0);
  // The long form is the program's own way in; the sysop knows the folder
  // without it.
  if (folder.starts_with(L"\\\\?\\UNC\\")) {
    // Tested before the shorter prefix, which would match too. Dropping 8 characters turns
    // \\?\UNC\server\share into \\server\share.
    folder = L"\\\\" + folder.substr(8);
  } else if (folder.starts_with(L"\\\\?\\")) {
    folder = folder.substr(4);
  }
  return folder;
}

}  // namespace

void report_event(LinePriority priority, std::string_view line) {
  // A priority with no row in the table is reported as the first one, a failure.
  const EventKind* kind = &event_kinds[0];
  for (const EventKind& row : event_kinds) {
    if (row.priority == priority) kind = &row;
  }
  std::wstring text = characters_of(line) + L"\r\nBoard folder: " + working_folder();
  // The folder stands last, so an overlong line loses that part first.
  if (text.size() > max_event_characters) text.resize(max_event_characters);
  // An unregistered source still reaches the Application log, only without
  // the message table's text around it.
  const HANDLE source = RegisterEventSourceW(nullptr, L"Quoxel");
  if (source == nullptr) return;
  const wchar_t* strings[] = {text.c_str()};
  (void)ReportEventW(source, kind->type, 0, kind->id, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

std::string system_reason(int error_number) {
  const DWORD error = static_cast<DWORD>(error_number);
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast;
  // LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (length > 0 && text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (size > 0) {
      reason.resize(static_cast<std::size_t>(size));
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), reason.data(), size, nullptr, nullptr);
    }
  }
  if (text) LocalFree(text);
  // The system's messages end in ". " or ".\r\n"; a reason line goes on.
  while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  // One line: a message of several keeps its lines apart by a space.
  for (char& byte : reason) {
    if (byte == '\r' || byte == '\n') byte = ' ';
  }
  // Reached when the system has no text for the number, or when trimming left nothing.
  if (reason.empty()) reason = "Windows error " + std::to_string(error);
  return reason;
}

// Windows has no journal.
bool standard_error_is_journal() { return false; }

std::string message_quote(std::string_view bytes) {
  const std::wstring characters = characters_of(bytes);
  bool plain = !characters.empty();
  // A backslash counts as plain here, since it separates folders. Plain characters are all ASCII,
  // so the original bytes can be returned unconverted.
  for (wchar_t c : characters) plain = plain && c > 0x20 && c < 0x7F && c != L'\'' && c != L'"';
  if (plain) return std::string(bytes);
  std::wstring shown = L"'";
  for (wchar_t c : characters) {
    if (c == L'\'') {
      shown += L"''";
    } else if (is_control(c)) {
      // Controls end at 0x9F, so four digits suffice: "<U+001B>" is 8 characters, and the ninth
      // holds the null.
      wchar_t code[9];
      std::swprintf(code, sizeof code / sizeof code[0], L"<U+%04X>", static_cast<unsigned>(c));
      shown += code;
    } else {
      shown += c;
    }
  }
  return utf8_of(shown + L"'");
}

void write_message_line(std::string_view line) {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
  std::string whole(line);
  whole += "\r\n";
  DWORD put = 0;
  if (is_console(handle)) {
    // A console is given UTF-16, so the text does not depend on its output code page; a file or
    // pipe below gets the UTF-8 bytes as they are.
    const std::wstring wide = wide_in(CP_UTF8, 0, whole);
    for (std::size_t done = 0; done < wide.size(); done += put) {
      // A call may take only part of the text, and the loop goes on from there. One that takes
      // nothing ends it, or done would never advance.
      if (!WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(wide.size() - done), &put, nullptr) ||
          put == 0) {
        return;
      }
    }
    return;
  }
  for (std::size_t done = 0; done < whole.size(); done += put) {
    if (!WriteFile(handle, whole.data() + done, static_cast<DWORD>(whole.size() - done), &put, nullptr) || put == 0) {
      return;
    }
  }
}

}  // namespace quoxel
