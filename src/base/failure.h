// SPDX-License-Identifier: MIT
// The one way this program fails: a Failure is thrown where the fault is
// found and caught only by the run sequence. Notices are the lesser word: a
// step that succeeded in a way the operator should know of (a screen written
// in place) leaves one, and the run prints them as it ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quoxel {

struct Failure {
  std::string action;  // what was being done, e.g. "open quoxel.cfg for reading"
  std::string path;    // the file concerned, as the program named it
  std::string reason;  // the system's reason (strerror) or the rule broken
};

// Throws Failure{action, path, reason}.
[[noreturn]] void fail(std::string action, std::string path, std::string reason);

// Throws Failure with system_reason(error_number) as the reason.
[[noreturn]] void fail_errno(std::string action, std::string path, int error_number);

// The system's words for an error number of the platform's edge: strerror
// of an errno value on POSIX; on Windows, the FormatMessageW text of a Win32
// error in UTF-8, without its closing period and line end. Defined by the
// platform (failure_posix.cc, failure_windows.cc).
std::string system_reason(int error_number);

// "cannot <action>: <reason>", the one line shown for a failure.
std::string describe(const Failure& failure);

// A name or field, fit for a one-line message in UTF-8: as it stands when
// it is all printable ASCII with no space or quote (nor, on POSIX, a
// backslash), otherwise in single quotes. No control character ever passes. Defined by the platform:
//
// - POSIX (failure_posix.cc): every byte outside 0x20-0x7E is written \xHH,
//   and a quote or backslash is escaped with a backslash.
// - Windows (failure_windows.cc): the name as the sysop typed it, to paste
//   into Explorer or cmd: a backslash is a separator and stays one, letters
//   outside ASCII are shown as letters. Bytes that are valid UTF-8 (a
//   companion's command line) are read as UTF-8, others as code page 437
//   (names from the board's files). A control character (U+0000-U+001F,
//   U+007F-U+009F), which no file name may hold, is written <U+XXXX> (a
//   name cannot hold '<' either); a quote is doubled, as PowerShell
//   writes it inside single quotes.
std::string message_quote(std::string_view bytes);

// What a line on standard error is, for a reader that sorts lines by
// priority.
enum class LinePriority { notice, failure };

// The mark that sd-daemon(3) defines for a line on a stream into the
// systemd journal: "<3>" (error) for a failure, "<5>" (notice) for a
// notice, when to_journal; nothing otherwise, since anywhere else the mark
// would only be noise in front of the message.
std::string_view priority_prefix(LinePriority priority, bool to_journal);

// Whether value, as systemd sets JOURNAL_STREAM ("DEVICE:INODE", both in
// decimal), names the stream with that device and inode number.
bool journal_stream_names(std::string_view value, unsigned long long device, unsigned long long inode);

// Whether standard error is the journal's stream: JOURNAL_STREAM names it.
// A child whose standard error was sent elsewhere inherits the variable
// but not the stream, so the variable alone does not say. Defined by the
// platform (never on Windows, which has no journal).
bool standard_error_is_journal();

// Leaves line in the Application event log under the source "Quoxel", where
// a sysop looks for the reason of a night's run that no one watched: an
// error (event 1) for a failure, a warning (event 2) for a notice, the text
// being the line and, on a line of its own, the folder the run was started
// in, which names the board ("Board folder: C:\BBS\Cedar Hollow").
// quoxel.exe's message table (packaging/windows/quoxel-events.mc) gives
// both events the text as it stands. Windows only (failure_windows.cc): on
// POSIX the journal takes standard error. Has no failure of its own.
void report_event(LinePriority priority, std::string_view line);

// Writes line and a line end to standard error, as the companions write
// their messages (quoxel itself writes through its terminal). On Windows a console takes it as UTF-16, so that every
// letter shows whatever the console's code page; redirected, it is UTF-8
// with CR LF. Standard error has no failure of its own to report.
void write_message_line(std::string_view line);

// Keeps one line (without "quoxel: " or a line end) for the end of the run.
void add_notice(std::string line);

// The notices kept so far, oldest first; the list is empty afterwards.
std::vector<std::string> take_notices();

}  // namespace quoxel
