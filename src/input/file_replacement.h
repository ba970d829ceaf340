// Replacing a file as one step: the new content goes to a temporary file in
// the target's own directory, which is synced and renamed over the target
// only once it is complete. A reader of the target sees the old file or the
// new one, never part of either, and a failed write leaves the old file
// whole.
//
// It fails where a plain open for writing would: an empty name, a missing
// directory, a directory of that name, an existing file that may not be
// written, no right to create. Like a plain open it follows symbolic links
// to their target and keeps an existing file's mode bits (and its owner,
// where the system allows). A target that is not a regular file (/dev/null,
// a FIFO), a file with further hard links, or one in a directory that allows
// no new file, is written in place instead.
#pragma once

#include <string>

namespace quoxel {

struct Replacement {
  int handle = -1;          // where the new content goes
  std::string target;       // the file replaced, symbolic links resolved
  std::string temporary;    // empty when writing in place
};

// The folder that path names its file in ("." for a bare name), where the
// temporary file of a replacement goes.
std::string directory_of(const std::string& path);

// Opens the way to a new content for path. Throws Failure as a plain open
// for writing would fail.
Replacement begin_replacement(const std::string& path);

// Syncs and closes the new content and puts it in the target's place.
// Throws Failure when any of that fails; the target is then as it was and
// the temporary file is gone.
void commit_replacement(Replacement& replacement, const std::string& path);

// Closes and removes the temporary file; the target stays as it was. When
// writing in place, only closes.
void abandon_replacement(Replacement& replacement);

}  // namespace quoxel
