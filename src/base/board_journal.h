// SPDX-License-Identifier: MIT
// The undo of an import that survives the process: a named file beside the
// board, ".quoxel-journal", that holds what it takes to give quoxel.dat and
// quoxel.cfg their old content back. An import writes and syncs it (with
// its folder) before the first byte of either file changes, and removes it
// only once both are on the disk, so a complete journal that is still there
// is hot: the import that wrote it ended half-way, and the old pair is put
// back from it, under the folder's lock.
//
// The journal is a file that others may write, beside files that others
// may read: outside input. It is carried out only when it is this board's
// own (see JournalVerdict): a regular file, opened without following a
// link and without blocking, owned by the account that carries it out
// (root trusts only root's) and writable by no other, bound to this folder
// and to each file it restores (their inodes, recorded when it was written,
// on the device the folder is on then and now: a device's number may change
// with a reboot or a remount), naming only quoxel.dat, quoxel.cfg and their
// fixed aside names.
// Its checksum only finds damage: anyone can compute it.
//
// Written in two steps, so that its own length tells a journal cut short
// from a damaged one: first the whole journal with a length of 0, synced;
// then the header again with the real length, synced. A journal whose
// length is 0 (or that is too short to hold a header, or whose header
// block is all zeros, as a power cut leaves it) was never complete: nothing
// was changed under it. One whose header gives a length is complete, and
// one that then fails a check is damaged.
//
//   quoxel journal 2 <length, 20 digits> <FNV-1a 64 of the bytes before it, 16 hex>\n
//   folder <device> <inode>\n
//   <entries>\n
//   <undo> <size> <kept prefix> <tail size> <device> <inode> <target>\t<aside>\n   (each entry)
//   <the old tails, one after another>
//   end <FNV-1a 64 of everything from "folder" on, 16 hex digits>\n
//
// The protocol (this header's first part, board_journal.cc) is written once;
// each platform supplies only the calls of the second part
// (board_journal_posix.cc, board_journal_windows.cc).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_replacement.h"

namespace quoxel {

inline constexpr const char* journal_name = ".quoxel-journal";

enum class JournalUndo : char {
  bytes = 'B',   // write the tail back at kept_prefix and cut the file at old_size
  aside = 'A',   // the old file is kept under the name aside: rename it back
  absent = 'N',  // there was no file: remove the new one
};

struct JournalEntry {
  JournalUndo undo = JournalUndo::bytes;
  std::string target;  // quoxel.dat or quoxel.cfg, in the board's folder
  std::string aside;   // JournalUndo::aside: aside_name(target); otherwise empty
  // bytes: the target's old size. aside, absent: the size of the file it
  // restores (the old file, the new one), which never changes in place
  // and so, with its inode, tells it from a later file that the file
  // system gave the same inode's number.
  std::uint64_t old_size = 0;
  std::uint64_t kept_prefix = 0;
  std::uint64_t tail_size = 0;  // the old bytes from kept_prefix to old_size
  // The file the entry restores, as the platform identifies it: bytes, the
  // target itself; aside, the old file (under aside); absent, the new file.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Writing: the handle the tail is read from, and where in it the tail
  // starts. Read back: the tail's offset in the journal.
  int tail_from = -1;
  std::uint64_t tail_at = 0;
};

// The second name an import gives the old file at target while it renames
// the new one over it, beside it: fixed, so that whatever is left of it is
// known for what it is.
std::string aside_name(const std::string& target);

// What stands under the journal's name, for the account that looks.
enum class JournalVerdict {
  none,        // no journal
  unfinished,  // its writing was cut short: nothing was changed under it, it may go
  hot,         // complete and this board's own: carrying it out puts the old pair back
  foreign,     // complete, but another account's: only that account may carry it out
  refused,     // not this board's own (why says what is wrong): left as it is
  damaged,     // complete by its length, but a check fails: left as it is
};

struct JournalLook {
  JournalVerdict verdict = JournalVerdict::none;
  std::string why;                    // refused, damaged: what is wrong; foreign: the owner ("account 1001")
  std::vector<JournalEntry> entries;  // hot: what carrying it out does
};

// The largest part of a journal read into memory (the header and the
// entries' lines); the tails are only ever read in pieces.
inline constexpr std::size_t journal_head_limit = 4096;

// What the journal in the folder held at folder is, by every rule above; a
// look changes nothing. Throws Failure only when the folder itself cannot
// be looked at.
JournalLook look_at_journal(int folder);

// Writes the journal of entries (their tails read in pieces from each
// tail_from) into the folder held at folder, and syncs it and the folder:
// complete on the disk when it returns. Throws Failure naming path (the
// file being imported) with nothing changed and no journal left.
void write_journal(int folder, const std::vector<JournalEntry>& entries, const std::string& path);

// Removes the journal and syncs the folder: 0 or the error's number.
int remove_journal(int folder);

// Under the folder's lock, puts the old pair back from a hot journal and
// removes it; an unfinished journal is removed with a notice. Gives whether
// a hot journal was carried out. A journal refused, damaged or another
// account's is left where it is, nothing changes, and Failure says which
// file it is, what is wrong and what the sysop may do.
bool carry_out_journal(int folder);

// Under the folder's lock, once no journal stands: removes this account's
// regular files under the fixed aside names (left by a killed import),
// but for one whose file is missing: it may hold the board's only copy.
void remove_aside_leftovers(int folder);

// Takes the lock of the folder held at hold, waiting as long as another
// holds it. After 5 s, and then every minute, a line on standard error
// (program, then what it waits for, naming the folder as shown) says so. A
// signal that ends the program ends the wait (nothing has changed then).
// Throws Failure where the folder takes no lock: nothing may change
// without it.
void wait_for_board_lock(HeldFolderLock& hold, const std::string& shown, std::string_view program);

// The state of the journal in the folder dir (the current one for "."),
// for the notices of quoxel and quoxel-check: a standing journal under a
// held lock is an import under way.
struct JournalState {
  JournalLook look;
  bool under_way = false;  // the folder's lock is held by another run
};
JournalState board_journal_state(const std::string& dir);

// The one line that quoxel and quoxel-check give while a journal stands
// (empty when none does), naming the command that finishes it for the
// board in folder as the sysop gave it, or (empty) for the current one.
std::string journal_notice(const JournalState& state, const std::string& folder);

// ---- The calls beneath, one source per platform ----
//
// Every name is a bare name in the board's folder (no separator), reached
// relative to the folder's handle (HeldFolderLock::handle). No call follows
// a link (a symbolic link, or on Windows a reparse point) at the name, and
// none blocks on what the name is (a FIFO, a device). Handles are the C
// runtime's. Each call gives 0 or the platform's error number (as
// system_reason takes it).

enum class JournalFileKind { missing, regular, link, folder, other };

struct JournalFileInfo {
  JournalFileKind kind = JournalFileKind::missing;
  std::uint64_t device = 0;  // with inode: which file it is (Windows: volume serial, file index)
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::uint64_t links = 0;   // the number of its names
  bool own = false;          // owned by the account this run acts as
  std::string owner;         // that owner, for a message ("account 1001")
  bool others_may_write = false;  // some account other than its owner may write it
};

// What name is, the link itself where it is one; a missing name gives 0
// with kind missing.
int journal_look(int folder, const std::string& name, JournalFileInfo& info);

// What the open handle (a file, or the folder's own handle) is.
int journal_handle_info(int handle, JournalFileInfo& info);

enum class JournalOpen {
  read,    // an existing file, for reading
  write,   // an existing file, for writing in place: nothing cut
  create,  // a new file, for reading and writing, failing where one exists;
           // writable by its owner only
};

// Opens name; a link at the name fails (ELOOP), as does a missing name.
int journal_open(int folder, const std::string& name, JournalOpen how, int& handle);

// Reads up to size bytes at offset; got is 0 at the end. Retries when
// interrupted.
int journal_read(int handle, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got);

// Writes all size bytes at offset (a write that takes nothing is a full disk).
int journal_write(int handle, std::uint64_t offset, const char* bytes, std::size_t size);

// Makes the file size bytes long.
int journal_resize(int handle, std::uint64_t size);

// Syncs a file, or the folder's names (0 where the folder cannot be).
int journal_sync(int handle);

// Closes a handle that journal_open gave.
int journal_close(int handle);

// Renames from over to, both in the folder.
int journal_rename(int folder, const std::string& from, const std::string& to);

// Removes name; a missing name gives 0.
int journal_remove(int folder, const std::string& name);

// One try at the folder's lock, without waiting: 0 once it is held (a
// replacement in that folder then finds it held), journal_lock_busy while
// another run holds it, another error number where the folder takes none.
inline constexpr int journal_lock_busy = -1;
int journal_try_lock(HeldFolderLock& hold);

// Whether another run holds the lock of the folder dir, looked at without
// keeping it: 0 and held, or an error number (the folder takes no lock).
int journal_lock_held(const std::string& dir, bool& held);

// A monotonic clock in milliseconds, and a sleep on it.
std::int64_t journal_clock_ms();
void journal_pause(int milliseconds);

}  // namespace quoxel
