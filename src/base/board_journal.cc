// SPDX-License-Identifier: MIT
#include "base/board_journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/failure.h"

namespace quoxel {
namespace {

// With these 17 characters the header is 55 bytes long, whatever length it tells.
constexpr std::string_view magic = "quoxel journal 2 ";
// The largest 64-bit number, 18446744073709551615, has 20 digits, so any length fits the fixed
// width.
constexpr std::size_t length_digits = 20;
// "quoxel journal 2 " length " " check "\n"
constexpr std::size_t header_size = magic.size() + length_digits + 1 + 16 + 1;
// "end " check "\n"
constexpr std::size_t trailer_size = 4 + 16 + 1;
// Tails are copied and checked through a buffer of this size, so a large one never has to fit in
// memory.
constexpr std::size_t piece = 64 * 1024;
// A board has two files; a journal names each at most once.
constexpr std::uint64_t most_entries = 2;

// The names a journal may give, and the second names of the replaced.
constexpr const char* board_files[] = {"quoxel.dat", "quoxel.cfg"};

// How long an import waits for the lock before it says so, then how often.
constexpr std::int64_t first_word_ms = 5000;
constexpr std::int64_t next_word_ms = 60000;

// A 64-bit FNV-1a hash. Adding "ab" and then "c" gives the same as adding "abc", so the writer and
// the reader may cut the bytes at different places.
struct Fnv {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  void add(std::string_view bytes) {
    for (const char c : bytes) {
      // The cast keeps a byte of 0x80 or more from being sign-extended over the upper bits of the
      // hash.
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3ULL;
    }
  }
};

std::string hex16(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The check covers the magic and the digits before it. Every header has the same size, which lets
// write_journal put the final one exactly over the first.
std::string header(std::uint64_t length) {
  char digits[length_digits + 1];
  std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(length));
  std::string text = std::string(magic) + digits;
  Fnv check;
  check.add(text);
  return text + " " + hex16(check.hash) + "\n";
}

bool is_board_file(std::string_view name) {
  return std::find(std::begin(board_files), std::end(board_files), name) != std::end(board_files);
}

// The next line of bytes from at (without its LF); false at the end.
bool next_line(std::string_view bytes, std::size_t& at, std::string_view& line) {
  // A last line without its LF counts as no line, so text cut short is not taken for a whole one;
  // at then stays where it was.
  const std::size_t end = bytes.find('\n', at);
  if (end == std::string_view::npos) return false;
  line = bytes.substr(at, end - at);
  at = end + 1;
  return true;
}

// A decimal number at the start of text, followed by one space (or, with
// last, ending it).
bool take_number(std::string_view& text, std::uint64_t& value, bool last = false) {
  // from_chars takes neither a sign nor a leading space here, and reports a number beyond 64 bits
  // as an error. From "12 34" this takes 12 and leaves "34", which then passes with last.
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || rest == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(rest - text.data()));
  if (last) return text.empty();
  if (text.empty() || text.front() != ' ') return false;
  text.remove_prefix(1);
  return true;
}

// Reads exactly size bytes at offset. 0 or the error (EIO when shorter).
int read_exactly(int handle, std::uint64_t offset, char* buffer, std::size_t size) {
  // A read may give fewer bytes than asked, so this goes on from where the last one stopped.
  for (std::size_t done = 0; done < size;) {
    std::size_t got = 0;
    if (const int error = journal_read(handle, offset + done, buffer + done, size - done, got)) return error;
    if (got == 0) return EIO;
    done += got;
  }
  return 0;
}

// Closes at scope end.
struct Handle {
  int fd = -1;
  ~Handle() {
    // An error of this close is dropped. Where it matters, the caller takes the handle out with
    // std::exchange, leaving -1, and closes it itself.
    if (fd >= 0) (void)journal_close(fd);
  }
};

// For a foreign journal why holds the owner's name, for the other verdicts the reason; the
// messages built from it rely on that.
JournalLook verdict(JournalVerdict kind, std::string why = {}) {
  JournalLook look;
  look.verdict = kind;
  look.why = std::move(why);
  return look;
}

const char* kind_name(JournalFileKind kind) {
  switch (kind) {
    case JournalFileKind::link: return "a symbolic link";
    case JournalFileKind::folder: return "a folder";
    default: return "not a plain file (a FIFO, a device or a socket)";
  }
}

// The entry lines of a journal's head (from "folder" on), checked for what
// a journal may name and bound to the folder. "" when they pass, else why
// not; damaged tells when the lines do not read at all.
std::string read_entries(std::string_view head, const JournalFileInfo& folder, std::uint64_t length,
                         std::vector<JournalEntry>& entries, std::size_t& lines_end, bool& damaged) {
  // True until the lines have been read and their sizes add up. A return before that means damage;
  // a later one means a well-formed journal that breaks a rule.
  damaged = true;
  std::size_t at = 0;
  std::string_view line;
  if (!next_line(head, at, line) || !line.starts_with("folder ")) return "its entries do not read";
  line.remove_prefix(7);
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  if (!take_number(line, device) || !take_number(line, inode, true)) return "its entries do not read";
  std::uint64_t count = 0;
  if (!next_line(head, at, line) || !take_number(line, count, true) || count < 1 || count > most_entries) {
    return "its entries do not read";
  }
  std::uint64_t tails = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // An entry is one letter, a space, five numbers with a space after each, and two names parted
    // by a tab.
    if (!next_line(head, at, line) || line.size() < 2 || line[1] != ' ') return "its entries do not read";
    JournalEntry entry;
    const char undo = line[0];
    // Checked before the cast, so that entry.undo never holds a letter undo_entry has no case for.
    if (undo != 'B' && undo != 'A' && undo != 'N') return "its entries do not read";
    entry.undo = static_cast<JournalUndo>(undo);
    line.remove_prefix(2);
    if (!take_number(line, entry.old_size) || !take_number(line, entry.kept_prefix) ||
        !take_number(line, entry.tail_size) || !take_number(line, entry.device) || !take_number(line, entry.inode)) {
      return "its entries do not read";
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return "its entries do not read";
    entry.target = std::string(line.substr(0, tab));
    entry.aside = std::string(line.substr(tab + 1));
    // The old file is its kept prefix and then the tail: 900 and 100 must make an old size of
    // 1000. A sum that wrapped past 2^64 would be smaller than kept_prefix, and so could not equal
    // old_size.
    if (entry.undo == JournalUndo::bytes &&
        (entry.kept_prefix > entry.old_size || entry.kept_prefix + entry.tail_size != entry.old_size)) {
      return "its entries do not read";
    }
    // The other two kinds are undone by a rename or a removal, so they carry no bytes.
    if (entry.undo != JournalUndo::bytes && entry.tail_size != 0) return "its entries do not read";
    // Each within the length, so that their sum cannot pass 2^64 and wrap.
    if (entry.tail_size > length) return "its entries do not add up to its length";
    tails += entry.tail_size;
    entries.push_back(std::move(entry));
  }
  lines_end = at;
  // The lines read; what follows is the check of the whole, and then the
  // rules that make it this board's.
  if (tails > length || header_size + lines_end + tails + trailer_size != length) {
    return "its entries do not add up to its length";
  }
  damaged = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const JournalEntry& entry = entries[i];
    const std::string expected_aside = entry.undo == JournalUndo::aside ? aside_name(entry.target) : "";
    if (!is_board_file(entry.target) || entry.aside != expected_aside) {
      return "it names " + message_quote(entry.target.empty() ? entry.aside : entry.target) +
             (entry.aside.empty() || entry.aside == expected_aside ? "" : " and " + message_quote(entry.aside)) +
             ", and a journal may name only quoxel.dat, quoxel.cfg and their old copies beside them";
    }
    // Each file has one old state, so a second entry for it could only contradict the first.
    for (std::size_t j = 0; j < i; ++j) {
      if (entries[j].target == entry.target) return "it names " + message_quote(entry.target) + " twice";
    }
  }
  // The folder by its inode; its device's number may change with a reboot
  // or a remount (a loop device, device-mapper, btrfs), and so stands only
  // for "the folder's device" in the entries.
  if (inode != folder.inode) {
    return "it was written in another folder (copied here with the board's files?), so it is not this board's";
  }
  // If the folder's device was 7 at the writing and is 9 now, entries with 7 become 9, and the
  // comparison with the files as they stand works. An entry on another device keeps its number.
  for (JournalEntry& entry : entries) {
    if (entry.device == device) entry.device = folder.device;
  }
  return {};
}

}  // namespace

std::string aside_name(const std::string& target) { return ".quoxel-old-" + target; }

namespace {

// look_at_journal, keeping the journal open at journal where it was opened.
JournalLook look_at_open_journal(int folder, Handle& journal) {
  // Looked at by name first, so that a link, a folder or a FIFO is turned away before anything is
  // opened.
  JournalFileInfo named;
  if (const int error = journal_look(folder, journal_name, named)) {
    return verdict(JournalVerdict::refused, "it cannot be looked at (" + system_reason(error) + ")");
  }
  if (named.kind == JournalFileKind::missing) return verdict(JournalVerdict::none);
  if (named.kind != JournalFileKind::regular) {
    return verdict(JournalVerdict::refused, std::string("it is ") + kind_name(named.kind));
  }
  if (const int error = journal_open(folder, journal_name, JournalOpen::read, journal.fd)) {
    // An unreadable journal of this account's own is an error to report; another account's is
    // simply foreign, and only its owner can be told.
    if (named.own) return verdict(JournalVerdict::refused, "it cannot be read (" + system_reason(error) + ")");
    return verdict(JournalVerdict::foreign, named.owner);
  }
  // Asked again through the open handle, since the name may have passed to another file since the
  // first look. From here on the facts are those of the file being read.
  JournalFileInfo info;
  if (const int error = journal_handle_info(journal.fd, info)) {
    return verdict(JournalVerdict::refused, "it cannot be looked at (" + system_reason(error) + ")");
  }
  if (info.kind != JournalFileKind::regular) {
    return verdict(JournalVerdict::refused, std::string("it is ") + kind_name(info.kind));
  }
  if (info.others_may_write) {
    return verdict(JournalVerdict::refused, "accounts other than its owner may write it");
  }
  if (info.links > 1) return verdict(JournalVerdict::refused, "it has further names (hard links)");
  JournalFileInfo here;
  if (const int error = journal_handle_info(folder, here)) {
    fail_errno("look at the board's folder", ".", error);
  }
  // The head: the header and the entries' lines, bounded.
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(info.size, journal_head_limit)), '\0');
  if (const int error = read_exactly(journal.fd, 0, head.data(), head.size())) {
    return verdict(JournalVerdict::refused, "it cannot be read (" + system_reason(error) + ")");
  }
  // Cut short before its header was complete, or a header block that a
  // power cut left unwritten: nothing was changed under it.
  const std::string_view first(head.data(), std::min(head.size(), header_size));
  // An empty file counts as zeros as well, since all_of is true for no bytes.
  const bool zeros = std::all_of(first.begin(), first.end(), [](char c) { return c == '\0'; });
  const std::size_t shared = std::min(first.size(), magic.size());
  // Only the bytes that are there are compared: a file of 9 bytes must match the first 9 of the
  // magic.
  if (zeros || (first.size() < header_size && first.substr(0, shared) == magic.substr(0, shared))) {
    // The owner is tested first, because carry_out_journal removes an unfinished journal, and
    // another account's must stay.
    if (!info.own) return verdict(JournalVerdict::foreign, info.owner);
    return verdict(JournalVerdict::unfinished);
  }
  if (first.size() < header_size || !first.starts_with(magic)) {
    return verdict(JournalVerdict::damaged, "it is not a journal of this program's (version 2)");
  }
  std::uint64_t length = 0;
  {
    std::string_view digits = first.substr(magic.size(), length_digits);
    const auto [rest, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    // Building the header anew from the number and comparing all 55 bytes tests the space, the
    // check and the LF in one step.
    if (error != std::errc() || rest != digits.data() + digits.size() || header(length) != first) {
      return verdict(JournalVerdict::damaged, "its header fails its check");
    }
  }
  if (!info.own) return verdict(JournalVerdict::foreign, info.owner);
  // Zero is what write_journal puts in at the start. It stands until the rest is on the disk, so
  // the import had not yet touched the board's files.
  if (length == 0) return verdict(JournalVerdict::unfinished);
  if (length != info.size) {
    return verdict(JournalVerdict::damaged, "its length should be " + std::to_string(length) + " bytes, and it has " +
                                                std::to_string(info.size));
  }
  JournalLook look;
  std::size_t lines_end = 0;
  bool damaged = false;
  // Where only a rule is broken, why is kept until the check of the whole has passed, so that a
  // corrupted journal is called damaged and not foreign to this board.
  const std::string why = read_entries(std::string_view(head).substr(header_size), here, length, look.entries,
                                       lines_end, damaged);
  if (damaged) return verdict(JournalVerdict::damaged, why);
  // The check of the whole, read in pieces.
  {
    Fnv check;
    // Cannot fall below zero: read_entries has shown that length is the sum of all parts, the
    // trailer included.
    const std::uint64_t end = length - trailer_size;
    std::vector<char> buffer(piece);
    // Begins after the header, which has a check of its own; write_journal adds the same span to
    // its hash.
    for (std::uint64_t at = header_size; at < end;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
      if (const int error = read_exactly(journal.fd, at, buffer.data(), want)) {
        return verdict(JournalVerdict::refused, "it cannot be read (" + system_reason(error) + ")");
      }
      check.add(std::string_view(buffer.data(), want));
      at += want;
    }
    char trailer[trailer_size];
    if (const int error = read_exactly(journal.fd, end, trailer, trailer_size)) {
      return verdict(JournalVerdict::refused, "it cannot be read (" + system_reason(error) + ")");
    }
    if (std::string_view(trailer, trailer_size) != "end " + hex16(check.hash) + "\n") {
      return verdict(JournalVerdict::damaged, "it fails its check");
    }
  }
  if (!why.empty()) return verdict(JournalVerdict::refused, why);
  // The tails follow the lines in the order of the entries. After 55 bytes of header and 90 of
  // lines, tails of 100 and 40 bytes start at 145 and 245.
  std::uint64_t tail_at = header_size + lines_end;
  for (JournalEntry& entry : look.entries) {
    entry.tail_at = tail_at;
    tail_at += entry.tail_size;
    // Each file it restores must be the one it was written for.
    const std::string& name = entry.undo == JournalUndo::aside ? entry.aside : entry.target;
    JournalFileInfo file;
    if (const int error = journal_look(folder, name, file)) {
      return verdict(JournalVerdict::refused,
                     message_quote(name) + ", which it restores, cannot be looked at (" + system_reason(error) + ")");
    }
    // A missing old copy was never made or has been renamed back, and a missing new file needs no
    // removal. A file to be mended in place has to be there.
    if (file.kind == JournalFileKind::missing && entry.undo != JournalUndo::bytes) continue;
    if (file.kind != JournalFileKind::regular) {
      return verdict(JournalVerdict::refused,
                     message_quote(name) + ", which it restores, is " +
                         (file.kind == JournalFileKind::missing ? std::string("missing") : kind_name(file.kind)));
    }
    // The size is not compared for a file changed in place, since the interrupted import may have
    // made it longer or shorter.
    if (file.device != entry.device || file.inode != entry.inode ||
        (entry.undo != JournalUndo::bytes && file.size != entry.old_size)) {
      // The new file never took the name, or a later one has it: nothing to remove.
      if (entry.undo == JournalUndo::absent) continue;
      return verdict(JournalVerdict::refused,
                     message_quote(name) + " is not the file it was written for (replaced since?)");
    }
  }
  // Reached only when the journal is whole, this account's and this folder's, and every file it
  // still has to restore has been recognized.
  look.verdict = JournalVerdict::hot;
  return look;
}

}  // namespace

// For looking only: the journal is closed again on return, so carry_out_journal uses
// look_at_open_journal and keeps its handle.
JournalLook look_at_journal(int folder) {
  Handle journal;
  return look_at_open_journal(folder, journal);
}

// Once this returns, the undo is on the disk, name and all; the board's files must not be changed
// before that. On any failure it ends through fail, with the board as it was.
void write_journal(int folder, const std::vector<JournalEntry>& entries, const std::string& path) {
  JournalFileInfo here;
  if (const int error = journal_handle_info(folder, here)) fail_errno("look at the board's folder", ".", error);
  Handle journal;
  if (const int error = journal_open(folder, journal_name, JournalOpen::create, journal.fd)) {
    // Looks again to tell a journal that already stands from a folder that takes no new file,
    // since the sysop has to do something different in each case.
    JournalFileInfo standing;
    if (journal_look(folder, journal_name, standing) == 0 && standing.kind != JournalFileKind::missing) {
      fail("write " + message_quote(path), path,
           std::string(journal_name) + " stands, which no import under the folder's lock should find; nothing was "
                                       "changed: look at it, then remove it");
    }
    fail("write " + message_quote(path), path,
         "the board's folder takes no new file (" + system_reason(error) +
             "), so no undo of the change could be kept and nothing was changed; let this account create files "
             "in the board's folder, or import as the owner of the board's files");
  }
  // Takes the partly written journal away before it reports. Errors of this clean-up are dropped,
  // so that the message tells the first one, and the exchange keeps the destructor from closing
  // the handle twice.
  const auto failed = [&](int error) {
    (void)journal_close(std::exchange(journal.fd, -1));
    (void)remove_journal(folder);
    fail("write " + message_quote(path), path,
         "its undo journal could not be written (" + system_reason(error) + "); nothing was changed");
  };
  std::uint64_t at = 0;
  Fnv check;
  // Writes one part and moves at past it, so that at ends as the journal's full length. checked is
  // false for the header and the trailer, which the reader leaves out of its hash too.
  const auto put = [&](std::string_view bytes, bool checked) {
    if (const int error = journal_write(journal.fd, at, bytes.data(), bytes.size())) failed(error);
    if (checked) check.add(bytes);
    at += bytes.size();
  };
  // Holds the header's place with length 0, which a reader takes for an unfinished journal.
  put(header(0), false);
  // The folder's device and inode tie the journal to this folder, so that a copy of it elsewhere
  // is refused.
  std::string lines = "folder " + std::to_string(here.device) + " " + std::to_string(here.inode) + "\n" +
                      std::to_string(entries.size()) + "\n";
  for (const JournalEntry& entry : entries) {
    lines += static_cast<char>(entry.undo);
    // The order of these fields must stay that of the take_number calls in read_entries.
    lines += " " + std::to_string(entry.old_size) + " " + std::to_string(entry.kept_prefix) + " " +
             std::to_string(entry.tail_size) + " " + std::to_string(entry.device) + " " +
             std::to_string(entry.inode) + " " + entry.target + "\t" + entry.aside + "\n";
  }
  put(lines, true);
  std::vector<char> buffer(piece);
  for (const JournalEntry& entry : entries) {
    for (std::uint64_t done = 0; done < entry.tail_size;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), entry.tail_size - done));
      // Here tail_at is an offset in the file open at tail_from; in entries read back from a
      // journal the same field is an offset in the journal.
      if (const int error = read_exactly(entry.tail_from, entry.tail_at + done, buffer.data(), want)) failed(error);
      put(std::string_view(buffer.data(), want), true);
      done += want;
    }
  }
  put("end " + hex16(check.hash) + "\n", false);
  // Complete on the disk first; only then does its header say so.
  int error = journal_sync(journal.fd);
  // at now counts header, lines, tails and trailer, which is the sum read_entries demands.
  const std::string complete = header(at);
  // A kill before this write leaves length 0, and the journal is thrown away as unfinished. After
  // it the journal counts, and would be carried out.
  if (error == 0) error = journal_write(journal.fd, 0, complete.data(), complete.size());
  if (error == 0) error = journal_sync(journal.fd);
  if (error == 0) error = journal_close(std::exchange(journal.fd, -1));
  // Syncing the file does not keep its name: without this a power cut could leave changed board
  // files and no journal in the folder.
  if (error == 0) error = journal_sync(folder);
  if (error != 0) failed(error);
}

// The sync makes the removal last. Otherwise a power cut could bring the name back, and the next
// run would undo an import that had finished.
int remove_journal(int folder) {
  if (const int error = journal_remove(folder, journal_name)) return error;
  return journal_sync(folder);
}

namespace {

// The journal is left standing, so a later run can begin the undo again from the start.
[[noreturn]] void fail_recovery(const std::string& path, int error) {
  fail("put the old " + message_quote(path) + " back from " + std::string(journal_name), path,
       system_reason(error) + "; quoxel-import --recover tries again");
}

// Undoes one entry of a hot journal (open at journal); each step may be
// done again after a kill.
void undo_entry(int folder, int journal, const JournalEntry& entry) {
  switch (entry.undo) {
    case JournalUndo::bytes: {
      Handle target;
      if (const int error = journal_open(folder, entry.target, JournalOpen::write, target.fd)) {
        fail_recovery(entry.target, error);
      }
      JournalFileInfo info;
      if (const int error = journal_handle_info(target.fd, info)) fail_recovery(entry.target, error);
      // Tested again on the open handle, because the earlier look went by name and the name may
      // have passed to another file since.
      if (info.kind != JournalFileKind::regular || info.device != entry.device || info.inode != entry.inode) {
        fail("put the old " + message_quote(entry.target) + " back from " + std::string(journal_name), entry.target,
             "it is not the file the journal was written for; nothing of it was changed");
      }
      std::vector<char> buffer(piece);
      // Puts the old tail back over whatever the import wrote: with a prefix of 900 and a tail of
      // 100, bytes 900 to 999 are restored.
      for (std::uint64_t done = 0; done < entry.tail_size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), entry.tail_size - done));
        if (const int error = read_exactly(journal, entry.tail_at + done, buffer.data(), want)) {
          fail_recovery(entry.target, error);
        }
        if (const int error = journal_write(target.fd, entry.kept_prefix + done, buffer.data(), want)) {
          fail_recovery(entry.target, error);
        }
        done += want;
      }
      // Cuts off what the import added past the old end. The sync must succeed before the journal
      // may go, since the journal has the only copy of the tail this code knows of.
      int error = journal_resize(target.fd, entry.old_size);
      if (error == 0) error = journal_sync(target.fd);
      if (error == 0) error = journal_close(std::exchange(target.fd, -1));
      if (error) fail_recovery(entry.target, error);
      return;
    }
    case JournalUndo::aside: {
      JournalFileInfo info;
      if (const int error = journal_look(folder, entry.aside, info)) fail_recovery(entry.target, error);
      if (info.kind == JournalFileKind::missing) return;  // never made, or already renamed back
      // The size counts here, since this file was set aside whole and not written to; any
      // difference means it is not the copy the journal speaks of.
      if (info.kind != JournalFileKind::regular || info.device != entry.device || info.inode != entry.inode ||
          info.size != entry.old_size) {
        fail("put the old " + message_quote(entry.target) + " back from " + std::string(journal_name), entry.aside,
             message_quote(entry.aside) + " is not the old file the journal kept; nothing of it was changed");
      }
      // Where the new file was not renamed yet, both names are the old
      // file's: the rename does nothing, and the second name goes.
      if (const int error = journal_rename(folder, entry.aside, entry.target)) fail_recovery(entry.target, error);
      if (const int error = journal_remove(folder, entry.aside)) fail_recovery(entry.target, error);
      return;
    }
    case JournalUndo::absent: {
      JournalFileInfo info;
      if (const int error = journal_look(folder, entry.target, info)) fail_recovery(entry.target, error);
      // There was no file before the import, so only the very one it made is removed. A file that
      // differs in device, inode or size is left alone, and that is no error.
      if (info.kind != JournalFileKind::regular || info.device != entry.device || info.inode != entry.inode ||
          info.size != entry.old_size) {
        return;
      }
      if (const int error = journal_remove(folder, entry.target)) fail_recovery(entry.target, error);
      return;
    }
  }
}

}  // namespace

// True only when a complete journal was undone; false when there was none or it was unfinished.
// Needs the folder's lock, because the journal of an import still at work looks just like that of
// an interrupted one.
bool carry_out_journal(int folder) {
  // Carried out from the very file looked at, never opened again by its
  // name: another account that may rename files in the folder could have
  // put its own under the name meanwhile.
  Handle journal;
  const JournalLook look = look_at_open_journal(folder, journal);
  switch (look.verdict) {
    case JournalVerdict::none: return false;
    case JournalVerdict::unfinished:
      if (const int error = remove_journal(folder)) {
        fail("remove the unfinished " + std::string(journal_name), journal_name,
             system_reason(error) + "; its import had changed nothing yet: remove it");
      }
      add_notice("an interrupted import had changed nothing yet: its unfinished " + std::string(journal_name) +
                 " was removed");
      return false;
    case JournalVerdict::foreign:
      fail("carry out " + std::string(journal_name), journal_name,
           "it belongs to " + look.why + ", and an import carries out only its own account's journal; nothing was "
           "changed: if that account's import was interrupted, quoxel-import --recover run as that account puts "
           "the board back; otherwise look at the journal, then remove it");
    case JournalVerdict::refused:
    case JournalVerdict::damaged:
      fail("carry out " + std::string(journal_name), journal_name,
           std::string(look.verdict == JournalVerdict::damaged ? "it is damaged: " : "it is not this board's own: ") +
               look.why + "; nothing was changed: look at it (and at quoxel.dat and quoxel.cfg), then remove it");
    case JournalVerdict::hot: break;
  }
  // The last put in place goes back first.
  for (auto entry = look.entries.rbegin(); entry != look.entries.rend(); ++entry) {
    // The journal stays until every entry is done. A kill between two entries leaves it complete,
    // and the next run repeats the first without harm, as its old copy is gone or the same bytes
    // are written again.
    undo_entry(folder, journal.fd, *entry);
  }
  // The renames and removals must be on the disk before the journal goes; in the other order a
  // power cut could lose both the undo and its record.
  if (const int error = journal_sync(folder)) {
    fail("sync the board's folder after putting quoxel.dat and quoxel.cfg back", ".",
         system_reason(error) + "; quoxel-import --recover tries again");
  }
  if (const int error = remove_journal(folder)) {
    fail("remove " + std::string(journal_name), journal_name,
         system_reason(error) + "; quoxel.dat and quoxel.cfg are back as they were before the interrupted import, "
                                "and the journal has done its work: remove it");
  }
  return true;
}

// Does not look at the journal itself, so it may run only when none stands: a complete journal
// still needs these copies to put the old files back.
void remove_aside_leftovers(int folder) {
  for (const char* name : board_files) {
    const std::string aside = aside_name(name);
    JournalFileInfo info;
    // What cannot be looked at, is no plain file or belongs to another account is passed over
    // without a word.
    if (journal_look(folder, aside, info) != 0 || info.kind != JournalFileKind::regular || !info.own) continue;
    // With nothing under the file's own name, the copy may hold the only
    // sayings the board has: it stays for the sysop, whom the import names it.
    JournalFileInfo target;
    if (journal_look(folder, name, target) != 0 || target.kind == JournalFileKind::missing) continue;
    // A leftover copy does not stop an import, so a failed removal is only a notice.
    if (const int error = journal_remove(folder, aside)) {
      add_notice(message_quote(aside) + ", an old copy of " + message_quote(name) +
                 " that an import kept, could not be removed (" + system_reason(error) + ")");
    }
  }
}

// Returns only with the lock in hand; an error other than a busy lock ends it through fail. It
// asks again after 1, 2, 4 and so on up to 64 ms, then every 100 ms, so a short wait ends quickly
// and a long one costs little.
void wait_for_board_lock(HeldFolderLock& hold, const std::string& shown, std::string_view program) {
  const std::int64_t start = journal_clock_ms();
  std::int64_t next_word = start + first_word_ms;
  for (int pause_ms = 1;; pause_ms = std::min(pause_ms * 2, 100)) {
    const int result = journal_try_lock(hold);
    if (result == 0) return;
    if (result != journal_lock_busy) {
      fail("lock the board's folder " + message_quote(shown), shown,
           system_reason(result) + "; an import changes nothing without the folder's lock, so nothing was changed");
    }
    const std::int64_t now = journal_clock_ms();
    // A wait of a little over two minutes gives messages at about 5, 65 and 125 seconds; a lock
    // that is soon free gives none.
    if (now >= next_word) {
      write_message_line(std::string(program) + ": waiting for the lock on the board's folder " + message_quote(shown) +
                         ", which another run holds (" + std::to_string((now - start) / 1000) +
                         " s so far); Ctrl-C stops the wait with nothing changed");
      next_word = now + next_word_ms;
    }
    journal_pause(pause_ms);
  }
}

// Changes nothing and never takes the lock, so it can report on a board while an import is at work
// there.
JournalState board_journal_state(const std::string& dir) {
  JournalState state;
  HeldFolderLock hold = hold_folder_open(dir);
  // Releases the folder on every way out, also when look_at_journal ends through fail.
  struct Release {
    HeldFolderLock& hold;
    ~Release() { release_folder(hold); }
  } release{hold};
  state.look = look_at_journal(hold.handle);
  if (state.look.verdict != JournalVerdict::none) {
    bool held = false;
    // The lock is asked about only when a journal stands. If that question fails, the import
    // counts as interrupted, not as under way.
    state.under_way = journal_lock_held(dir, held) == 0 && held;
  }
  return state;
}

namespace {

// Whether a folder's name may stand in a command line to be pasted as it
// is: no byte that a shell (sh, cmd, PowerShell) reads as more than a
// letter of a name. Names of boards are made by their hosts, not always
// by the sysop who pastes.
bool plain_in_a_command(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '\\' ||
           c == '.' || c == '_' || c == '-' || c == ':';
  });
}

}  // namespace

// Gives the empty string when no journal stands, so the caller can tell from it that there is
// nothing to say.
std::string journal_notice(const JournalState& state, const std::string& folder) {
  const std::string command =
      folder.empty()                ? "quoxel-import --recover"
      : plain_in_a_command(folder) ? "quoxel-import -C " + folder + " --recover"
                                   : "quoxel-import --recover, run in the board's folder " + message_quote(folder) + ",";
  const std::string stands = " (" + std::string(journal_name) + " stands)";
  switch (state.look.verdict) {
    case JournalVerdict::none: return {};
    case JournalVerdict::hot:
    case JournalVerdict::unfinished:
      // The held lock is what tells a running import from a dead one; advice to recover would be
      // wrong while it still works.
      if (state.under_way) return "an import into this board is under way" + stands + ": let it finish";
      return "an import into this board was interrupted" + stands + ": " + command +
             " puts quoxel.dat and quoxel.cfg back as they were before it";
    case JournalVerdict::foreign:
      if (state.under_way) return "an import into this board is under way" + stands + ": let it finish";
      // look.why is the owner's name here, since that is what the foreign verdict carries.
      return "an import into this board was interrupted" + stands + ": " + command +
             " puts quoxel.dat and quoxel.cfg back as they were before it, run as the journal's owner (" +
             state.look.why + "); if that account made no import here, look at it, then remove it";
    case JournalVerdict::refused:
    case JournalVerdict::damaged: break;
  }
  // Reached by the refused and damaged verdicts alone, for which look.why is a reason that can
  // follow the colon.
  return std::string(journal_name) + (state.look.verdict == JournalVerdict::damaged ? " is damaged: " : " is not this board's own: ") +
         state.look.why + "; no import carries it out: look at it (and at quoxel.dat and quoxel.cfg), then remove it";
}

}  // namespace quoxel
