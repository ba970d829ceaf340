// SPDX-License-Identifier: MIT
// The undo of an import that survives the process: a named file beside the
// board, ".quoxel-journal", that holds what it takes to give quoxel.dat and
// quoxel.cfg their old content back. An import writes and syncs it (with
// its folder) before the first byte of either file changes, and removes it
// only once both are on the disk, so a journal that is still there is hot:
// the import that wrote it ended half-way, and the old pair is put back
// from it. A journal cut short (its checksum fails) was never complete, and
// so nothing was changed under it. The layout is plain text lines with the
// old bytes after them, ended by a checksum line:
//
//   quoxel journal 1
//   <entries>
//   <undo> <old size> <kept prefix> <tail size> <target>\t<aside>   (each entry)
//   <the old tails, one after another>
//   end <FNV-1a 64 of everything above, 16 hex digits>
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quoxel {

inline constexpr const char* journal_name = ".quoxel-journal";

enum class JournalUndo : char {
  bytes = 'B',   // write tail back at kept_prefix and cut the file at old_size
  aside = 'A',   // the old file is kept under the name aside: rename it back
  absent = 'N',  // there was no file: remove the new one
};

struct JournalEntry {
  JournalUndo undo = JournalUndo::bytes;
  std::string target;  // the file's name, relative to the board's folder
  std::string aside;   // JournalUndo::aside: the old file's second name there
  std::uint64_t old_size = 0;
  std::uint64_t kept_prefix = 0;
  std::string tail;    // the old bytes from kept_prefix to old_size
};

std::string encode_journal(const std::vector<JournalEntry>& entries);

// The entries of a whole journal; false when it is cut short or damaged.
bool decode_journal(std::string_view bytes, std::vector<JournalEntry>& entries);

// The second name an import gives the old file at target while it renames
// the new one over it, beside it: fixed, so that whatever is left of it is
// known for what it is.
std::string aside_name(const std::string& target);

// Whether a journal stands in the current folder.
bool journal_stands();

// The one line that quoxel and quoxel-check give while a journal stands,
// naming the command that finishes it: for the board in folder, or (empty)
// for the current one.
std::string journal_notice(const std::string& folder);

}  // namespace quoxel
