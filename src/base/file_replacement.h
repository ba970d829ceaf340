// SPDX-License-Identifier: MIT
// Replacing a file as one step: the new content goes to a temporary file in
// the target's own folder, which is synced and renamed over the target only
// once it is complete, and the folder is synced after the rename. A reader
// of the target sees the old file or the new one, never part of either, and
// a failed write leaves the old file whole.
//
// Every step works relative to an open handle of the folder, so a path a
// plain open can write is never too long for the temporary file's name.
// While it replaces files in a folder, a run holds a lock on the folder
// itself (no lock file: nothing shows in a listing, and a read-only folder
// can be locked too), until the folder is synced. Runs of one board, and any
// two runs writing in that folder, then never overlap, and a run that holds
// the lock knows that a temporary file of its own account under the fixed
// name it uses is a leftover of a run killed outright: it removes it at once.
// Where the lock is refused (some network file systems) or still held by
// another run after a few seconds, the run goes on without it, under a
// random name, and a notice says that the lock was held. Each run removes
// its own account's leftovers under random names once they are an hour
// old; those under its fixed names, which only a holder of the lock uses,
// only while it holds the lock itself. A run that holds the lock, however
// long it is stopped, so never loses its file to another run's sweep.
// Files of other accounts are never removed.
//
// The temporary file has no name while it is written where the file system
// allows, and is linked to a name (".quoxel-" and digits) only for the
// rename; elsewhere it is created under that name.
//
// It fails where a plain open for writing would: an empty name, a missing
// folder, a folder of that name, an existing file that may not be written,
// no right to create. Like a plain open it follows symbolic links to their
// target and keeps who may read the file: the new file gets the old one's
// owner, group, mode bits, ACL and other extended attributes, each checked.
// Attributes the account may not list (trusted.* for any but a privileged
// account) cannot be seen, and so are not kept. Where that cannot be done,
// where the folder allows no new file, or where the rename is refused (a
// file of another user in a sticky folder, a bind-mounted file), the file is
// written in place as a plain open would, synced, and a notice says so. A
// target that is not a regular file (/dev/null, a FIFO) or a file with
// further hard links is written in place with no notice, since replacing it
// would lose what it is.
//
// In place, the old content is cut after the new one right after the new
// bytes are written, so that a run killed meanwhile leaves the old file
// rather than an empty one. No order leaves only old or only new bytes: a
// file's bytes and its length change in two calls (write, then ftruncate),
// and no call changes both, so a kill between the two leaves the new bytes
// followed by the old screen's tail when the new one is shorter (cutting
// first would leave the old screen cut short, or an empty one). The new
// content goes in with one write and the cut follows at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace quoxel {

struct Replacement {
  int handle = -1;          // where the new content goes
  std::string target;       // the file replaced: its name in folder, links followed
  std::string temporary;    // the temporary file's name in folder; empty while it has none
  bool in_place = false;    // handle is the target itself
  int folder = -1;          // the platform's hold on the target's folder
};

// The folder that path names its file in ("." for a bare name), where the
// temporary file of a replacement goes, by the platform's rules: on Windows
// "\" and "/" both end a folder's name, and a drive ("C:") or a share
// ("\\server\share") stands before it.
std::string directory_of(const std::string& path);

// The name path gives its file in that folder (empty after a final
// separator), by the same rules.
std::string name_in_folder(const std::string& path);

// Whether a name in a folder is a temporary file of a replacement, of this
// pattern or of the longer ".NAME.quoxel-N" that earlier releases used.
bool is_replacement_temporary(std::string_view name);

// The next random name of that pattern (".quoxel-" and ten digits), from
// pick, which it advances: the number only has to make a clash with a file
// of that name rare, as the file is made where none exists.
std::string next_temporary_name(std::uint64_t& pick);

// The fixed name that account uses for its slot-th temporary file while it
// holds the folder's lock: ".quoxel-", the account's number in ten digits
// and the slot's digit.
std::string own_temporary_name(std::uint32_t account, int slot);

// The notice that path was written in place, and why (error: the system's
// error number, as system_reason takes it).
std::string in_place_notice(const std::string& path, const char* why, int error);

// Opens the way to a new content for path. Throws Failure as a plain open
// for writing would fail.
Replacement begin_replacement(const std::string& path);

// The Failure that begin_replacement(path) would throw, found by looking
// only: nothing is opened for writing, made or changed. Given where a look
// tells for sure: an empty name, a missing folder or one that is no folder,
// a folder of the file's name, an existing file that may not be written,
// no right to create a file in a folder where there is none (POSIX); what
// only an attempt would tell (a full disk, a refused rename) gives none.
std::optional<Failure> replacement_refusal(const std::string& path);

// Folders whose renames are still to be synced: several files replaced in
// one folder need one sync of it, after the last rename. Each keeps its hold
// on the folder (and its lock) until then.
struct FolderSync {
  std::string folder;
  std::string path;      // a file replaced there, named in a failure
  int handle = -1;       // the platform's hold on the folder
  bool renamed = false;  // whether a file was renamed there (not only written in place)
};

struct FolderSyncs {
  std::vector<FolderSync> folders;

  FolderSyncs() = default;
  FolderSyncs(const FolderSyncs&) = delete;
  FolderSyncs& operator=(const FolderSyncs&) = delete;
  // Lets go of the folders not synced (a failure came first).
  ~FolderSyncs();
};

// Syncs and closes the new content and puts it in the target's place, then
// syncs the target's folder; with later, that folder joins the list for
// sync_folders instead. Throws Failure when any of that fails; the target is
// then as it was and the temporary file is gone. Written in place, a failure
// leaves what the file system took, as a plain write would.
void commit_replacement(Replacement& replacement, const std::string& path, FolderSyncs* later = nullptr);

// Syncs each folder on the list where a file was renamed, once, lets go of
// each, and empties the list. Throws Failure when a sync fails: the renames
// in that folder may then not be on the disk.
void sync_folders(FolderSyncs& later);

// Closes and removes the temporary file; the target stays as it was. When
// writing in place, keeps what was written, cut after it, and closes.
void abandon_replacement(Replacement& replacement);

// The folder named dir held, with the lock that replacements there take,
// from before a run reads what it will replace until release_folder: what
// it read then stays as it was (for runs that lock too) until it is put in
// place. handle is the platform's hold (-1 where it has none); locked tells
// whether the lock was had (see above for when it is not).
struct HeldFolderLock {
  int handle = -1;
  bool locked = false;
};
HeldFolderLock hold_folder_locked(const std::string& dir);
void release_folder(HeldFolderLock& hold);

// The folder named dir held as hold_folder_locked holds it, without its
// lock: for a run that must not go on without the lock, and so takes it
// itself (try_lock_held_folder, waiting as it must).
HeldFolderLock hold_folder_open(const std::string& dir);

// One try at the lock of a folder held so, without waiting: 0 once held
// (locked is then set, and replacements in that folder find it held),
// EWOULDBLOCK while another run holds it, another error number where the
// folder takes no lock.
int try_lock_held_folder(HeldFolderLock& hold);

// While hold has the lock: removes this account's files under its fixed
// temporary names there (leftovers of runs killed outright), as a
// replacement in that folder would.
void remove_fixed_leftovers(const HeldFolderLock& hold);

}  // namespace quoxel
