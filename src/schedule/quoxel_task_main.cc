// SPDX-License-Identifier: MIT
// quoxel-task (Windows only): fills in the daily task's template for one
// board and writes it as Task Scheduler writes its own task files, UTF-16
// little-endian after a byte order mark. quoxel-schedule.cmd runs it, then
// registers the file with schtasks.
//   quoxel-task TEMPLATE OUTPUT FOLDER ACCOUNT PROGRAM
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/command_line_windows.h"
#include "base/command_options.h"
#include "base/failure.h"
#include "base/wide_path_windows.h"
#include "schedule/task_definition.h"
#include "version.h"

namespace {

// Turns five command-line words into a filled-in task file, with run as the one path through the
// helpers. Words are held as UTF-16 for the Windows calls and as UTF-8 for the messages and the
// template, and utf8_of and wide_of convert between the two, refusing text that is not valid. The
// helpers throw Failure, and run alone turns it into a message and an exit status. The output is
// opened only after the template has been read, filled and converted, so a failure in those steps
// leaves an older output file as it was.
constexpr char kUsage[] =
    "Usage: quoxel-task TEMPLATE OUTPUT FOLDER ACCOUNT PROGRAM\n"
    "Fills in Quoxel's daily task (TEMPLATE, quoxel-daily.xml) for the board in FOLDER,\n"
    "run as ACCOUNT, starting PROGRAM (quoxel.exe), and writes it to OUTPUT.\n"
    "quoxel-schedule.cmd runs it and registers the task.\n"
    "  -h, --help      show this and exit\n"
    "  -V, --version   show the release and exit\n"
    "\n"
    "Exit status: 0 when the task was written, 1 when a file could not be read\n"
    "or written, 2 on a usage error or output that could not be written.\n";

// Writes text to standard output, Windows text (CR LF), all of it or a
// Failure: a full disk, a NUL that refuses it, a closed handle.
void write_output(const std::string& text) {
  std::string bytes;
  for (char byte : text) {
    if (byte == '\n') bytes += '\r';
    bytes += byte;
  }
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    quoxel::fail("write standard output", "", quoxel::system_reason(ERROR_INVALID_HANDLE));
  }
  DWORD put = 0;
  // put is what the last write took, added to done after each round. A write that takes nothing
  // fails below, so the loop cannot spin in place.
  for (std::size_t done = 0; done < bytes.size(); done += put) {
    if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put, nullptr) ||
        put == 0) {
      // A write that takes nothing is a full disk.
      const DWORD error = put == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_HANDLE_DISK_FULL : GetLastError();
      quoxel::fail("write standard output", "", quoxel::system_reason(static_cast<int>(error)));
    }
  }
}

void say(const std::string& line) { quoxel::write_message_line("quoxel-task: " + line); }

// Reads the last error itself, so it must be called straight after the call that failed. Where a
// CloseHandle comes between, as in read_whole, the error is saved by hand and this helper is not
// used.
[[noreturn]] void fail_system(const std::string& action, const std::string& path) {
  const DWORD error = GetLastError();
  quoxel::fail(action, path, quoxel::system_reason(static_cast<int>(error)));
}

std::string utf8_of(const std::wstring& wide, const std::string& what) {
  // The conversion call reports a length of zero as an error, so an empty name is answered before
  // it.
  if (wide.empty()) return {};
  // The first call only measures and the second fills. WC_ERR_INVALID_CHARS makes half a surrogate
  // pair an error instead of a silent replacement character, which would name another file.
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) quoxel::fail("read the " + what, "", "it is not valid UTF-16");
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

std::wstring wide_of(const std::string& narrow, const std::string& what) {
  if (narrow.empty()) return {};
  // Measured first, then filled, as in utf8_of. The flag refuses malformed bytes instead of
  // replacing them; run uses this on the operands and again on the filled template.
  const int size =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
  if (size <= 0) quoxel::fail("read the " + what, "", "it is not UTF-8");
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow.data(), static_cast<int>(narrow.size()), wide.data(),
                      size);
  return wide;
}

// The full form of path, as the task needs it whatever folder it starts in.
std::wstring full_path(const std::wstring& path, const std::string& shown) {
  // Without a buffer the call gives the size with the closing NUL, and with one the length without
  // it: "C:\BBS" gives 7, then 6, and the resize below drops the spare unit.
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) fail_system("find the full path of the folder", shown);
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  // A length that is not below size means the buffer was too small after all, as when the current
  // folder changed between the two calls; full then holds no usable path.
  if (length == 0 || length >= size) fail_system("find the full path of the folder", shown);
  full.resize(length);
  return full;
}

std::string read_whole(const std::wstring& path, const std::string& shown) {
  // Others may read the template meanwhile, but FILE_SHARE_READ alone keeps them from opening it
  // for writing until the handle is closed.
  const HANDLE file = CreateFileW(quoxel::long_path_form(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail_system("open the template for reading", shown);
  std::string bytes;
  char buffer[16384];
  DWORD got = 0;
  // Tells the two ends of the loop apart: a read that succeeds with no bytes is the end of the
  // file, one that fails leaves ok false.
  BOOL ok;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) bytes.append(buffer, got);
  // Kept before CloseHandle, which may change the last error. It is used only when ok is false.
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) quoxel::fail("read the template", shown, quoxel::system_reason(static_cast<int>(error)));
  return bytes;
}

void write_whole(const std::wstring& path, const std::string& shown, const std::string& bytes) {
  // CREATE_ALWAYS empties a file that is already there, and the share mode of 0 keeps others from
  // opening it until it is closed.
  const HANDLE file =
      CreateFileW(quoxel::long_path_form(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail_system("open the task file for writing", shown);
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  const DWORD error = GetLastError();
  // The file is closed before either check, so no failure leaves the handle open. A failed close
  // counts as a failure too, but a failed write is reported first.
  const BOOL closed = CloseHandle(file);
  if (!ok || written != bytes.size()) {
    quoxel::fail("write the task file", shown, quoxel::system_reason(static_cast<int>(error)));
  }
  if (!closed) fail_system("close the task file", shown);
}

// Notes for the sysop on stderr: the task can still be registered.
void note_board_folder(const std::wstring& folder, const std::string& shown, const std::wstring& program,
                       const std::string& program_shown) {
  // Any failure to read the attributes counts as absent, which is enough for a note that does not
  // change the exit status.
  if (GetFileAttributesW(quoxel::long_path_form(program).c_str()) == INVALID_FILE_ATTRIBUTES) {
    say("note: there is no " + quoxel::message_quote(program_shown) + " yet");
  }
  // folder comes from full_path with its trailing separator still on if it had one, so "C:\" gives
  // "C:\quoxel.cfg" and "C:\BBS" gives "C:\BBS\quoxel.cfg". It must not be empty, since back() is
  // called on it.
  const std::wstring config = folder + (folder.back() == L'\\' ? L"" : L"\\") + L"quoxel.cfg";
  if (GetFileAttributesW(quoxel::long_path_form(config).c_str()) == INVALID_FILE_ATTRIBUTES) {
    say("note: there is no quoxel.cfg in " + quoxel::message_quote(shown) + " yet");
  }
  // Only a path with a drive letter is looked at; one that starts with \\server has a backslash in
  // second place and passes without a note.
  if (folder.size() >= 2 && folder[1] == L':') {
    // GetDriveTypeW wants the root with its backslash: "N:\BBS" is asked about as "N:\".
    const std::wstring root = folder.substr(0, 2) + L"\\";
    if (GetDriveTypeW(root.c_str()) == DRIVE_REMOTE) {
      say(std::string("note: ") + static_cast<char>(folder[0]) +
          ": is a network drive, which a scheduled task may not see: give the folder as \\\\server\\share\\...");
    }
  }
}

namespace option {
enum : int { help, version };
}

// An option added here needs a branch in run as well, where any id other than help is taken as
// version.
constexpr quoxel::KnownOption known_options[] = {
    {option::help, 'h', "help"},
    {option::version, 'V', "version"},
};

// Returns the status so that run can end with it in one statement. 2 keeps a wrong call apart from
// a task that could not be made, which is 1.
int usage_error(const std::string& why) {
  say(why);
  quoxel::write_message_line(quoxel::help_hint("quoxel-task"));
  return 2;
}

// The words as the other companions read theirs (getopt_long's forms, one
// parser for all), in UTF-8; the five operands go on as wide names.
int run(int argc, char** argv) {
  const quoxel::CommandLine line = quoxel::parse_command_line(argc, argv, known_options);
  if (!line.error.empty()) return usage_error(line.error);
  bool help = false;
  bool version = false;
  for (const quoxel::TakenOption& taken : line.options) {
    (taken.id == option::help ? help : version) = true;
  }
  // Answered before the operands are counted, so -h works alone. Help wins when both are given, in
  // either order.
  if (help || version) {
    try {
      write_output(help ? kUsage : "quoxel-task " QUOXEL_VERSION "\n");
      return 0;
    } catch (const quoxel::Failure& failure) {
      say(quoxel::describe(failure));
      return 2;
    }
  }
  if (line.operands.size() != 5) return usage_error("takes five arguments: TEMPLATE OUTPUT FOLDER ACCOUNT PROGRAM");
  std::vector<std::wstring> words;
  // A try of its own: a word that cannot be converted is a usage error, status 2, while the
  // failures of the work below end in 1.
  try {
    for (const std::string& operand : line.operands) words.push_back(wide_of(operand, "argument"));
  } catch (const quoxel::Failure& failure) {
    return usage_error(quoxel::describe(failure));
  }
  try {
    const std::wstring template_path = words[0];
    const std::wstring output_path = words[1];
    const std::string template_shown = utf8_of(template_path, "template's name");
    const std::string output_shown = utf8_of(output_path, "output's name");
    const std::wstring folder = full_path(words[2], line.operands[2]);
    quoxel::TaskFields fields;
    // The task gets the trimmed folder, while note_board_folder is also handed the untrimmed one
    // and copes with both.
    fields.board_folder = quoxel::task_folder(utf8_of(folder, "folder"));
    fields.account = line.operands[3];
    const std::wstring program = full_path(words[4], line.operands[4]);
    fields.program = utf8_of(program, "program");
    const std::string text = quoxel::fill_task_template(read_whole(template_path, template_shown), fields);
    const std::wstring wide = wide_of(text, "template");
    // The byte order mark U+FEFF, low byte first. The units follow in the same order, whatever
    // their value: U+20AC becomes AC 20.
    std::string bytes = "\xFF\xFE";
    for (wchar_t unit : wide) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    write_whole(output_path, output_shown, bytes);
    // Comes after the write, so the notes appear only for a task that exists, and the status stays
    // 0 whatever they say.
    note_board_folder(folder, fields.board_folder, program, fields.program);
    return 0;
  } catch (const quoxel::Failure& failure) {
    // The path is added in brackets only when the failure carries one; a missing placeholder or an
    // empty field has none.
    say(quoxel::describe(failure) + (failure.path.empty() ? "" : " (" + quoxel::message_quote(failure.path) + ")"));
    return 1;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) { return quoxel::run_with_utf8_arguments(argc, argv, "quoxel-task", run); }
