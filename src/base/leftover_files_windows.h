// SPDX-License-Identifier: MIT
// Files that runs killed outright leave on Windows, found and removed by
// the next run: temporary files of a replacement (".quoxel-" and digits)
// and the empty "qxi*.tmp" scratch files that earlier releases of the
// importer made in the temporary folder. A live run holds each of its own
// such files open from the moment it exists until it is gone or renamed,
// so one that no one holds open (it opens with no sharing at all) is a
// leftover. Only this account's are removed, never another's.
#pragma once

#include <string>

namespace quoxel {

// Removes the leftover temporary files in the folder that path names its
// file in (as directory_of takes it).
void remove_leftover_temporaries(const std::string& path);

// Removes this account's empty leftover "qxi*.tmp" files in the temporary
// folder.
void remove_leftover_scratch_files();

}  // namespace quoxel
