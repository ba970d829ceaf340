// SPDX-License-Identifier: MIT
#include "base/board_journal.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/failure.h"

namespace quoxel {
namespace {

constexpr std::string_view magic = "quoxel journal 1\n";

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string hex16(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The next line of bytes from at (without its LF); false at the end.
bool next_line(std::string_view bytes, std::size_t& at, std::string_view& line) {
  const std::size_t end = bytes.find('\n', at);
  if (end == std::string_view::npos) return false;
  line = bytes.substr(at, end - at);
  at = end + 1;
  return true;
}

// A decimal number at the start of text, followed by one space.
bool take_number(std::string_view& text, std::uint64_t& value) {
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || rest == text.data() || rest == text.data() + text.size() || *rest != ' ') return false;
  text.remove_prefix(static_cast<std::size_t>(rest - text.data()) + 1);
  return true;
}

}  // namespace

std::string encode_journal(const std::vector<JournalEntry>& entries) {
  std::string text(magic);
  text += std::to_string(entries.size()) + "\n";
  for (const JournalEntry& entry : entries) {
    text += static_cast<char>(entry.undo);
    text += " " + std::to_string(entry.old_size) + " " + std::to_string(entry.kept_prefix) + " " +
            std::to_string(entry.tail.size()) + " " + entry.target + "\t" + entry.aside + "\n";
  }
  for (const JournalEntry& entry : entries) text += entry.tail;
  text += "end " + hex16(fnv1a(text)) + "\n";
  return text;
}

bool decode_journal(std::string_view bytes, std::vector<JournalEntry>& entries) {
  entries.clear();
  // The checksum line: "end " and 16 hex digits, last.
  constexpr std::size_t trailer = 4 + 16 + 1;
  if (bytes.size() < magic.size() + trailer || !bytes.starts_with(magic)) return false;
  const std::string_view body = bytes.substr(0, bytes.size() - trailer);
  if (bytes.substr(body.size()) != "end " + hex16(fnv1a(body)) + "\n") return false;
  std::size_t at = magic.size();
  std::string_view line;
  std::uint64_t count = 0;
  if (!next_line(body, at, line)) return false;
  const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), count);
  if (error != std::errc() || rest != line.data() + line.size() || count > 16) return false;
  std::vector<std::uint64_t> tail_sizes;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!next_line(body, at, line) || line.size() < 2 || line[1] != ' ') return false;
    JournalEntry entry;
    const char undo = line[0];
    if (undo != 'B' && undo != 'A' && undo != 'N') return false;
    entry.undo = static_cast<JournalUndo>(undo);
    line.remove_prefix(2);
    std::uint64_t tail_size = 0;
    if (!take_number(line, entry.old_size) || !take_number(line, entry.kept_prefix) ||
        !take_number(line, tail_size)) {
      return false;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) return false;
    entry.target = std::string(line.substr(0, tab));
    entry.aside = std::string(line.substr(tab + 1));
    if (entry.undo == JournalUndo::aside && entry.aside.empty()) return false;
    if (entry.undo == JournalUndo::bytes && entry.kept_prefix + tail_size != entry.old_size) return false;
    tail_sizes.push_back(tail_size);
    entries.push_back(std::move(entry));
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (tail_sizes[i] > body.size() - at) return false;
    entries[i].tail = std::string(body.substr(at, tail_sizes[i]));
    at += tail_sizes[i];
  }
  return at == body.size();
}

std::string aside_name(const std::string& target) { return ".quoxel-old-" + target; }

bool journal_stands() {
  std::error_code error;
  return std::filesystem::symlink_status(journal_name, error).type() != std::filesystem::file_type::not_found &&
         !error;
}

std::string journal_notice(const std::string& folder) {
  const std::string command = folder.empty() ? "quoxel-import --recover" : "quoxel-import -C " + message_quote(folder) + " --recover";
  return "an import into this board was interrupted (" + std::string(journal_name) + " stands): " + command +
         " puts quoxel.dat and quoxel.cfg back as they were before it";
}

}  // namespace quoxel
