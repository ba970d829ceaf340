// SPDX-License-Identifier: MIT
// What quoxel-check asks the system about a board's files and folders, one
// source per platform (board_access_posix.cc, board_access_windows.cc).
// Names from quoxel.cfg are its bytes (code page 437 on Windows); a folder
// given with -C is the command line's (UTF-8 on Windows).
#pragma once

#include <string>

namespace quoxel {

// Writes line and a line end to standard error, in one write.
void write_error_line(const std::string& line);

// Whether the configuration's lines end in LF alone: an LF that no CR comes
// before, in as much of it as a line may take. Only a plain file is looked
// at again, since a FIFO or a device gives other bytes, or none.
bool has_bare_lf(const std::string& path);

// Whether the file's first bytes are a UTF-16 byte order mark
// (starts_as_utf16); only a plain file is looked at again, as above.
bool starts_as_utf16_file(const std::string& path);

// Whether folder is there.
bool folder_exists(const std::string& folder);

// Whether this account may write the screen at path, in folder, as a run
// under it would: a new file in the folder, or the screen itself. On
// Windows it is tried (a temporary file made and removed at once), since
// rights there come from ACLs that no mode bit shows.
bool may_write_screen(const std::string& folder, const std::string& path);

// Whether a run under this account may replace the screen at path: it is
// not there yet, or this account may open it for writing, as a run opens
// it before anything replaces it. A screen with the read-only attribute,
// or without a write right for this account, cannot be replaced, however
// writable its folder. A screen that another process holds open is no
// finding: a run waits for it.
bool may_replace_screen(const std::string& path);

// Why the daily run as shipped could not write the screen at path where
// this account could, as a note's words ("goes to ..., outside the board's
// folder, ..."), or "" when nothing stands in its way: the systemd service
// may write the board's folder only; Windows' task has no such bound.
std::string screen_place_note(const std::string& path);

// Whether the open handle is a plain file on a disk.
bool is_regular(int handle);

// Makes folder the current one. Throws Failure when it cannot.
void enter_folder(const std::string& folder);

}  // namespace quoxel
