// SPDX-License-Identifier: MIT
#include "schedule/task_definition.h"

#include <array>
#include <cstddef>
#include <optional>

#include "base/failure.h"

namespace quoxel {
namespace {

// Checks the three fields of a task and puts them into the template's text. One table,
// kPlaceholders, ties each marker to its field and to its name in messages, and both the checks
// and the replacement walk it. fill_task_template runs every check before it builds any output, so
// a caller gets either the whole text or a Failure. task_folder is for the caller to use
// beforehand, since the folder is taken here as given.
constexpr std::string_view kAction = "fill in the daily task";
// pathType of the task schema: Command and WorkingDirectory.
constexpr std::size_t kMaxPathUnits = 260;

struct Placeholder {
  std::string_view name;
  std::string TaskFields::*field;
  std::string_view what;
};

// A row added here becomes required at once: its field must not be empty and the template must
// hold its marker. No marker may begin with another, or the later row would win in
// fill_task_template.
constexpr std::array<Placeholder, 3> kPlaceholders{{
    {"@BOARD_FOLDER@", &TaskFields::board_folder, "board folder"},
    {"@ACCOUNT@", &TaskFields::account, "account"},
    {"@QUOXEL_EXE@", &TaskFields::program, "program"},
}};

struct XmlEscape {
  char raw;
  std::string_view escaped;
};

// The characters that XML 1.0 (2.4) does not let stand in character data:
// "<" and "&" never, ">" not after "]]".
constexpr std::array<XmlEscape, 3> kXmlEscapes{{{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}}};

// The UTF-16 units text takes, or nothing when it is not UTF-8 or holds a
// character XML 1.0 (2.2) cannot carry or a path cannot hold: controls,
// U+FFFE and U+FFFF.
std::optional<std::size_t> utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length. 0x80 to 0xC1 and 0xF5 upwards give 0: they are continuation
    // bytes, or could only start an overlong form or a code past U+10FFFF.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                      : lead >= 0xF0 && lead < 0xF5  ? 4
                                                                      : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    // The shift masks off the length bits: C3 A9 has length 2, so C3 & 0x1F is 3, and 3 << 6 |
    // 0x29 is 0xE9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = code << 6 | (next & 0x3F);
    }
    // The smallest code each length may carry. E0 80 AF decodes to 0x2F, below 0x800, and is
    // refused as a longer spelling of "/".
    constexpr std::array<char32_t, 4> kFloor{0, 0x80, 0x800, 0x10000};
    const bool overlong = code < kFloor[length - 1];
    const bool surrogate = code >= 0xD800 && code < 0xE000;
    if (overlong || surrogate || code > 0x10FFFF || code < 0x20 || code == 0xFFFE || code == 0xFFFF) {
      return std::nullopt;
    }
    // Codes from U+10000 take a surrogate pair in UTF-16, hence two units.
    units += code >= 0x10000 ? 2 : 1;
    i += length;
  }
  return units;
}

// Goes over the raw text once, so an ampersand it has written is not escaped again: "A&B<" becomes
// "A&amp;B&lt;".
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    std::string_view piece(&c, 1);
    for (const XmlEscape& e : kXmlEscapes) {
      if (e.raw == c) piece = e.escaped;
    }
    out += piece;
  }
  return out;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Ignores case for ASCII letters only, whatever the locale. The sizes are compared first, which
// keeps b[i] in range.
bool same_ascii_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

void check_field(const Placeholder& placeholder, const std::string& value) {
  const std::string what(placeholder.what);
  if (value.empty()) fail(std::string(kAction), "", "the " + what + " is empty");
  const std::optional<std::size_t> units = utf16_units(value);
  if (!units) {
    fail(std::string(kAction), value, "the " + what + " holds a control character or bytes that are not UTF-8");
  }
  // The program stands in quotes, as Task Scheduler itself writes a
  // command with a space in it.
  const std::size_t quotes = placeholder.field == &TaskFields::program ? 2 : 0;
  // The account is no path and has no limit here. With its two quotes a program of 258 units just
  // fits and one of 259 fails.
  if (placeholder.field != &TaskFields::account && *units + quotes > kMaxPathUnits) {
    fail(std::string(kAction), value, "the " + what + " is longer than Task Scheduler takes (260 characters)");
  }
}

}  // namespace

bool is_system_account(std::string_view account) {
  const std::size_t slash = account.rfind('\\');
  // Cuts off a domain, so "NT AUTHORITY\SYSTEM" is compared as "SYSTEM". The other two names are
  // compared with the whole account.
  const std::string_view name = slash == std::string_view::npos ? account : account.substr(slash + 1);
  return same_ascii_letters(name, "SYSTEM") || same_ascii_letters(account, "LocalSystem") ||
         same_ascii_letters(account, "S-1-5-18");
}

std::string task_folder(std::string_view full_path) {
  std::string_view folder = full_path;
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
  const bool drive = folder.size() == 2 && folder[1] == ':';
  // "C:\" has been trimmed to "C:", which would mean the drive's current folder, so one separator
  // is taken back from full_path. A path of separators alone keeps its first.
  if (drive || folder.empty()) return std::string(full_path.substr(0, folder.size() + 1));
  return std::string(folder);
}

std::string fill_task_template(std::string_view template_text, const TaskFields& fields) {
  for (const Placeholder& placeholder : kPlaceholders) {
    check_field(placeholder, fields.*placeholder.field);
    if (template_text.find(placeholder.name) == std::string_view::npos) {
      fail(std::string(kAction), "", "the template has no " + std::string(placeholder.name));
    }
  }
  if (is_system_account(fields.account)) {
    fail(std::string(kAction), fields.account,
         "the daily run must not run as the system account: give the board's own account");
  }
  std::string out;
  // One pass over the template, in which inserted values are never searched: a folder that is
  // itself called "@ACCOUNT@" stays as it is. Near the end substr gives a shorter piece, which
  // matches no marker.
  for (std::size_t i = 0; i < template_text.size();) {
    const Placeholder* found = nullptr;
    for (const Placeholder& placeholder : kPlaceholders) {
      if (template_text.substr(i, placeholder.name.size()) == placeholder.name) found = &placeholder;
    }
    if (found) {
      out += xml_escaped(fields.*found->field);
      i += found->name.size();
    } else {
      out += template_text[i++];
    }
  }
  return out;
}

}  // namespace quoxel
