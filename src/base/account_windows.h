// SPDX-License-Identifier: MIT
// Who a file belongs to and who may change it, on Windows, for the files a
// program finds beside a board (a journal, a leftover temporary file):
// such a file is trusted only when it is this account's and no one else
// may write it.
#pragma once

#include <windows.h>

#include <string>

namespace quoxel {

// Whether the file open at file (with READ_CONTROL) is owned by the
// account this process runs as: its own SID, or the owner it gives its new
// files (an elevated administrator's belong to the Administrators group).
// On a file system that keeps no owners (FAT) no file is.
bool owned_by_this_account(HANDLE file);

// The owner of the file open at file, for a message: "account" and its SID.
std::string owner_name(HANDLE file);

// Whether the DACL of the file open at file (with READ_CONTROL) lets no
// one but its owner, the system and the administrators write it, change
// its rights or remove it. A missing (NULL) DACL lets everyone.
bool only_owner_may_write(HANDLE file);

// A security descriptor that lets only the creator, the system and the
// administrators at the file, for a file this account makes to trust
// later; LocalFree it. Null when it cannot be made.
PSECURITY_DESCRIPTOR owner_only_descriptor();

}  // namespace quoxel
