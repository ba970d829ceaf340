// SPDX-License-Identifier: MIT
#include "import/board_update.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"

#include "import/import_files.h"
#include "import/quote_file_import.h"

namespace quoxel {

bool quote_file_may_stand_aside() {
  if (path_kind("quoxel.dat") != PathKind::missing) return false;
  if (path_kind("quoxel.cfg") != PathKind::regular) return true;
  std::FILE* config = std::fopen("quoxel.cfg", "rb");
  if (config == nullptr) return true;
  char bytes[4096];
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, config);
  std::fclose(config);
  return quote_count_of(std::string_view(bytes, got)) > 0;
}

BoardFile::BoardFile(BoardFile&& other) noexcept { *this = std::move(other); }

BoardFile& BoardFile::operator=(BoardFile&& other) noexcept {
  if (this == &other) return *this;
  this->~BoardFile();
  path = std::move(other.path);
  // Handles and the second name are taken out of other, not copied: with -1 and an empty name left
  // there, its destructor closes nothing that this one now owns.
  replacement = std::exchange(other.replacement, Replacement{});
  existed = other.existed;
  regular = other.regular;
  scratch = std::exchange(other.scratch, -1);
  backup = std::exchange(other.backup, -1);
  old_size = other.old_size;
  kept_prefix = other.kept_prefix;
  new_size = other.new_size;
  aside = std::exchange(other.aside, std::string());
  folder = std::exchange(other.folder, -1);
  put = other.put;
  return *this;
}

void commit_board_files(BoardFile& first, BoardFile* second, int board) {
  // The second names of old files that were not put back over their new
  // ones (nothing was renamed over them): the old files keep their names.
  const auto drop_asides = [&] {
    for (BoardFile* file : {&first, second}) {
      if (file && !file->put && !file->aside.empty()) drop_aside(*file);
    }
  };
  std::vector<JournalEntry> entries;
  bool journaled = second != nullptr || first.replacement.in_place;
  if (journaled) {
    try {
      for (BoardFile* file : {&first, second}) {
        JournalEntry entry;
        // A replaced file gets its second name here, and put_in_place then uses that one. A device
        // or FIFO gives no entry; when no file gives one, journaled turns false and no journal is
        // removed later.
        if (file && journal_entry(*file, board, entry)) entries.push_back(std::move(entry));
      }
      journaled = !entries.empty();
      if (journaled) write_journal(board, entries, first.path);
    } catch (const Failure&) {
      drop_asides();
      throw;
    }
  }
  FolderSyncs syncs;
  try {
    // Only a first file with another to follow must have its second name before it is replaced.
    put_in_place(first, syncs, second != nullptr);
    if (second) put_in_place(*second, syncs, false);
    sync_folders(syncs);
    // Both are on the disk: the journal goes, and with it the way back.
    if (journaled) {
      // This failure is caught below like the others, so both files are undone: a journal left
      // beside the new files would have the next import roll them back.
      if (const int error = remove_journal(board)) {
        fail("finish the import", journal_name, "its undo journal could not be removed: " + system_reason(error));
      }
    }
  } catch (const Failure& failure) {
    try {
      // undo_put returns at once for a file not yet put, so this fits wherever the steps above
      // stopped.
      if (second) undo_put(*second);
      undo_put(first);
    } catch (const Failure& undo) {
      // The journal stays, as the recovery named in the message needs it. A file still put keeps
      // its second name too.
      drop_asides();
      throw Failure{undo.action, undo.path,
                    undo.reason + ", after a later step failed" +
                        (journaled ? "; quoxel-import --recover puts the old files back" : "")};
    }
    // The old names stand; only their way to the disk is in doubt, as
    // the failure about to be reported says.
    drop_asides();
    // Before the journal goes, so that it still stands if the power fails while the old names are
    // on their way to the disk.
    for (const BoardFile* file : {&first, second}) {
      if (file) sync_after_undo(*file);
    }
    if (journaled) {
      if (const int error = remove_journal(board)) {
        throw Failure{failure.action, failure.path,
                      failure.reason + "; the old files are back, but " + journal_name + " could not be removed (" +
                          system_reason(error) + "): the next import removes it"};
      }
    }
    throw;
  }
  // Last, with the journal gone: until then its entries may name these second names.
  finish_board_file(first);
  if (second) finish_board_file(*second);
}

}  // namespace quoxel
