// SPDX-License-Identifier: MIT
// The board's files (quoxel.dat, quoxel.cfg) as an import rewrites them,
// so that after any failure both are byte for byte as they were.
//
// The import holds the board folder's lock from before it reads either
// file until both are in place (lock_board), and checks that what it read
// is what it replaces (confirm_unchanged). Where both files change, or one
// is written in place, a rollback journal (see base/board_journal.h) is
// written and synced before the first byte goes in place and removed once
// both are on the disk; the next import, under the lock, puts the old pair
// back from a journal that a kill or a power cut left.
//
// Each new content is written whole first: into a temporary file beside
// the target, replaced as the screens are (see file_replacement.h), or,
// where the file must be written in place (it belongs to another user in a
// shared folder, has further hard links, or its folder takes no new file),
// into a scratch file. Everything that can fail is done before the first
// byte goes in place: both files opened for writing, both new contents
// complete and synced, the space reserved, the old bytes that the new
// content does not keep saved. Only then is each file put in place; when a
// later step fails, the earlier one is undone: a replaced file gets its old
// one back (kept under a second name until the end), a file written in
// place gets its old bytes back.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/board_journal.h"
#include "base/file_replacement.h"

namespace quoxel {

// A board's quote file may pass 2 GiB: the build asks for 64-bit file
// offsets everywhere (_FILE_OFFSET_BITS, which mingw-w64 honours too).
static_assert(sizeof(off_t) == 8, "file offsets must be 64 bits wide");

// What the import saw of a board file when it read it.
struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
};

// The file at path as it stands. Only a file that is not there (ENOENT) is
// missing; any other failure to look throws Failure.
FileIdentity identify_board_file(const std::string& path);

// Throws Failure when the file at path is not the one seen (another file,
// another size or time): another writer changed it after it was read.
void confirm_unchanged(const std::string& path, const FileIdentity& seen);

// Whether a leftover beside the board may hold the only copy of its quote
// file: quoxel.dat is missing while quoxel.cfg counts entries, or cannot be
// read (an import of an earlier release on Windows could end so). Such a
// leftover is neither swept nor passed over.
bool quote_file_may_stand_aside();

// The board's folder (the current one) held, and locked where it can be,
// for as long as it lives; with it, the folders that quoxel.dat and
// quoxel.cfg are in where a symbolic link leads them out of it (two boards
// that share one quote file), each locked too.
struct BoardLock {
  HeldFolderLock hold;
  std::vector<HeldFolderLock> linked;
  BoardLock() = default;
  BoardLock(BoardLock&& other) noexcept
      : hold(std::exchange(other.hold, HeldFolderLock{})), linked(std::exchange(other.linked, {})) {}
  BoardLock& operator=(BoardLock&&) = delete;
  ~BoardLock() {
    for (HeldFolderLock& folder : linked) release_folder(folder);
    release_folder(hold);
  }
};

// Takes the board folder's lock, waiting as long as another run holds it
// (shown: the folder as the sysop named it, for the notices), and as
// long for the lock of each folder a board file's links lead to; then
// finishes what an earlier import left: a hot journal rolled back
// (recovered tells so), the old files it kept aside removed. Throws
// Failure with nothing changed where the folder takes no lock, or where a
// journal stands that is not this board's own (see base/board_journal.h).
BoardLock lock_board(const std::string& shown, bool& recovered);

struct BoardFile {
  std::string path;          // as named, in messages
  Replacement replacement;   // the temporary, or the target itself in place
  bool existed = false;
  bool regular = true;       // in place: a plain file (not a device or a FIFO), as seen once at the start
  int scratch = -1;          // in place: where the new content waits
  int backup = -1;           // in place: the old bytes from kept_prefix on
  off_t old_size = 0;
  off_t kept_prefix = 0;     // in place: leading bytes the new content keeps as they are
  off_t new_size = 0;
  std::string aside;         // replaced: a second name of the old file until the end, in folder
  int folder = -1;           // a hold on the target's folder, for the undo
  bool put = false;          // in its place now

  BoardFile() = default;
  BoardFile(BoardFile&& other) noexcept;
  BoardFile& operator=(BoardFile&& other) noexcept;
  BoardFile(const BoardFile&) = delete;
  BoardFile& operator=(const BoardFile&) = delete;
  ~BoardFile();
};

// Opens the way to a new content of path. Throws Failure where a plain
// open for writing would fail (a read-only file, no right to create); the
// target is untouched.
BoardFile begin_board_file(const std::string& path);

// Adds bytes to the new content. Throws Failure (a full disk); the target
// is untouched.
void write_board_file(BoardFile& file, std::string_view bytes);

// Starts the new content with the old file's bytes as they stand (an
// append), before any write_board_file: a replaced file gets a copy of
// them, in place they stay where they are and only what follows is
// written. Gives how many there were. Throws Failure; the target is
// untouched.
off_t keep_old_bytes(BoardFile& file);

// The last checks before anything goes in place: the new content synced,
// and in place the space reserved and the old bytes saved. Throws Failure;
// the target is untouched.
void make_ready(BoardFile& file);

// Puts the new content in place; a replaced file's folder joins syncs.
// What is needed to undo it is kept until finish_board_file: for a
// replaced file a second name of the old one, which must be made when
// undo_needed and is otherwise made where the file system allows. Throws
// Failure with the target as it was.
void put_in_place(BoardFile& file, FolderSyncs& syncs, bool undo_needed);

// Gives the target its old content back after put_in_place. Throws Failure
// when even that fails, or when no second name of the old file was made.
void undo_put(BoardFile& file);

// Drops what an undo would have needed.
void finish_board_file(BoardFile& file);

// The whole commit: puts first in place, then second (if any), then syncs
// each folder once, with the interrupting signals held meanwhile so that a
// Ctrl-C cannot land between the two. Where two files change or one is
// written in place, the journal comes first and goes last; where the board
// folder takes no journal, nothing is changed and Failure says why. When a
// later step fails, what was put in place gets its old content back, the
// last first, and the failure is thrown.
void put_board_files(BoardFile& first, BoardFile* second);

// The commit's steps, written once for every platform: put_board_files
// calls it with the interrupts held and the board's folder held at board.
void commit_board_files(BoardFile& first, BoardFile* second, int board);

// ---- The calls beneath the commit, one source per platform ----

// What the journal keeps of one file about to be put in place: how to give
// it back its old content, and which file it is. False where nothing can
// (a device, a FIFO). Throws Failure with nothing changed where the file
// cannot be journaled: reached through a link, or no second name for it.
bool journal_entry(BoardFile& file, int board, JournalEntry& entry);

// Removes the second name that file keeps of its old content, where
// nothing was renamed over it (the old file keeps its own name).
void drop_aside(BoardFile& file);

// After an undo gave file its old name back: that name's way to the disk,
// where the platform leaves it to a folder's sync. Errors are left to the
// failure being reported.
void sync_after_undo(const BoardFile& file);

}  // namespace quoxel
