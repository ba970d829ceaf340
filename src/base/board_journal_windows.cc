// SPDX-License-Identifier: MIT
// The journal's calls on Windows: not yet supplied. The Windows import keeps
// its undo within the run and writes no journal; these answer that no
// journal stands and refuse everything else.
#include "base/board_journal.h"

#include <windows.h>

namespace quoxel {
namespace {

constexpr int not_yet = ERROR_CALL_NOT_IMPLEMENTED;

}  // namespace

int journal_look(int, const std::string&, JournalFileInfo& info) {
  info = JournalFileInfo{};
  return 0;
}
int journal_handle_info(int, JournalFileInfo& info) {
  info = JournalFileInfo{};
  return 0;
}
int journal_open(int, const std::string&, JournalOpen, int&) { return not_yet; }
int journal_read(int, std::uint64_t, char*, std::size_t, std::size_t& got) {
  got = 0;
  return not_yet;
}
int journal_write(int, std::uint64_t, const char*, std::size_t) { return not_yet; }
int journal_resize(int, std::uint64_t) { return not_yet; }
int journal_sync(int) { return not_yet; }
int journal_close(int) { return not_yet; }
int journal_rename(int, const std::string&, const std::string&) { return not_yet; }
int journal_remove(int, const std::string&) { return not_yet; }
int journal_try_lock(HeldFolderLock&) { return not_yet; }
int journal_lock_held(const std::string&, bool& held) {
  held = false;
  return 0;
}
std::int64_t journal_clock_ms() { return static_cast<std::int64_t>(GetTickCount64()); }
void journal_pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace quoxel
