// SPDX-License-Identifier: MIT
// Replacing a file as one step: the new content goes to a temporary file in
// the target's own directory, which is synced and renamed over the target
// only once it is complete, and the directory is synced after the rename. A
// reader of the target sees the old file or the new one, never part of
// either, and a failed write leaves the old file whole.
//
// The temporary file has no name while it is written (O_TMPFILE) where the
// file system allows, and is linked to a short fixed-length name
// (".quoxel-NNNNNNNNNN") only for the rename; elsewhere it is created under
// that name. Leftovers of that pattern older than a day (a run killed
// outright) are removed when the next run replaces a file in that folder.
//
// It fails where a plain open for writing would: an empty name, a missing
// directory, a directory of that name, an existing file that may not be
// written, no right to create. Like a plain open it follows symbolic links
// to their target and keeps who may read the file: the new file gets the old
// one's owner, group, mode bits, ACL and other extended attributes, each
// checked. Where that cannot be done, where the directory allows no new
// file, or where the rename is refused (a file of another user in a sticky
// folder, a bind-mounted file), the file is written in place as a plain open
// would, synced, and a notice says so. In place, the old content is cut
// after the new one only once that is written, so that a run killed
// meanwhile leaves the old file, never an empty one. A target that is not a regular file
// (/dev/null, a FIFO) or a file with further hard links is written in place
// with no notice, since replacing it would lose what it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quoxel {

struct Replacement {
  int handle = -1;          // where the new content goes
  std::string target;       // the file replaced, symbolic links resolved
  std::string temporary;    // the temporary file's name; empty while it has none
  bool in_place = false;    // handle is the target itself, emptied at the open
};

// The folder that path names its file in ("." for a bare name), where the
// temporary file of a replacement goes, by the platform's rules: on Windows
// "\" and "/" both end a folder's name, and a drive ("C:") or a share
// ("\\server\share") stands before it.
std::string directory_of(const std::string& path);

// Whether a name in a folder is a temporary file of a replacement, of this
// pattern or of the longer ".NAME.quoxel-N" that earlier releases used.
bool is_replacement_temporary(std::string_view name);

// The next name of that pattern (".quoxel-" and ten digits), from pick,
// which it advances: the number only has to make a clash with a file of
// that name rare, as the file is made where none exists.
std::string next_temporary_name(std::uint64_t& pick);

// The notice that path was written in place, and why (error: the system's
// error number, as system_reason takes it).
std::string in_place_notice(const std::string& path, const char* why, int error);

// Opens the way to a new content for path. Throws Failure as a plain open
// for writing would fail.
Replacement begin_replacement(const std::string& path);

// Folders whose renames are still to be synced: several files replaced in
// one folder need one sync of it, after the last rename.
struct FolderSync {
  std::string folder;
  std::string path;  // a file replaced there, named in a failure
};

struct FolderSyncs {
  std::vector<FolderSync> folders;
};

// Puts folder on the list unless it is there; whether it was added.
bool add_folder_sync(FolderSyncs& later, const std::string& folder, const std::string& path);

// Syncs and closes the new content and puts it in the target's place, then
// syncs the target's folder; with later, that folder joins the list for
// sync_folders instead. Throws Failure when any of that fails; the target is
// then as it was and the temporary file is gone. Written in place, a failure
// leaves what the file system took, as a plain write would.
void commit_replacement(Replacement& replacement, const std::string& path, FolderSyncs* later = nullptr);

// Syncs each folder on the list once, and empties it. Throws Failure when a
// sync fails: the renames in that folder may then not be on the disk.
void sync_folders(FolderSyncs& later);

// Closes and removes the temporary file; the target stays as it was. When
// writing in place, keeps what was written, cut after it, and closes.
void abandon_replacement(Replacement& replacement);

}  // namespace quoxel
