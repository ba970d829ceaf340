// SPDX-License-Identifier: MIT
#include "base/code_page.h"
#include "base/code_page_system.h"

#include <map>
#include <string_view>

#include "base/failure.h"
#include "base/cp437_glyphs.h"

namespace quoxel {
namespace {

// The DOS code pages, most used first within each script, as hints name
// them. iconv knows most by IBM<n>, some only by CP<n>. A hint names only
// a page that Linux's iconv and Windows both have, so that it gives one
// answer on both and a board it suggests can be made on either: Windows
// has no 1125, 851 or 856 (855 serves Ukrainian there, as here).
struct KnownPage {
  int number;
  const char* used_for;
  bool hinted;
};

constexpr KnownPage known_pages[] = {
    {437, "United States", true},
    {850, "Western Europe", true},
    {852, "Central Europe", true},
    {866, "Cyrillic", true},
    {737, "Greek", true},
    {857, "Turkish", true},
    {862, "Hebrew", true},
    {865, "Nordic", true},
    {860, "Portuguese", true},
    {863, "Canadian French", true},
    {861, "Icelandic", true},
    {775, "Baltic", true},
    {869, "Greek, modern", true},
    {1125, "Ukrainian", false},
    {858, "Western Europe, with the euro sign", true},
    {855, "Cyrillic, older", true},
    {851, "Greek, older", false},
    {856, "Hebrew, older", false},
    {864, "Arabic", true},
    {868, "Urdu", true},
    {874, "Thai", true},
};

// The box the screens draw, at its bytes.
constexpr struct {
  unsigned char byte;
  char32_t character;
} box_bytes[] = {{0xC9, 0x2554}, {0xCD, 0x2550}, {0xBB, 0x2557}, {0xBA, 0x2551}, {0xC8, 0x255A}, {0xBC, 0x255D}};

// Whether the page has the box at the screens' bytes.
bool keeps_the_box(const std::string& name, int number) {
  const std::array<char32_t, 256> characters = system_code_page_characters(name, number);
  bool keeps = true;
  for (const auto& box : box_bytes) keeps = keeps && characters[box.byte] == box.character;
  return keeps;
}

}  // namespace

const std::vector<CodePage>& board_code_pages() {
  static const std::vector<CodePage> pages = [] {
    std::vector<CodePage> found;
    for (const KnownPage& known : known_pages) {
      const std::string name = system_code_page_name(known.number);
      if (!name.empty() && keeps_the_box(name, known.number)) {
        found.push_back({known.number, name, known.used_for, known.hinted});
      }
    }
    return found;
  }();
  return pages;
}

std::optional<int> code_page_number(const std::string& word) {
  if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int number = std::stoi(word);
  if (number < 1) return std::nullopt;
  return number;
}

const CodePage& board_code_page(int number) {
  for (const CodePage& page : board_code_pages()) {
    if (page.number == number) return page;
  }
  const std::string what = "use code page " + std::to_string(number);
  if (system_code_page_name(number).empty()) fail(what, "", system_lacks_code_page);
  fail(what, "", "its bytes 0xC9 0xCD 0xBB 0xBA 0xC8 0xBC are not the double-line box the screens draw with");
}

std::array<char32_t, 256> code_page_glyphs(const CodePage& page) {
  return glyphs_of_characters(system_code_page_characters(page.iconv_name, page.number));
}

std::array<char32_t, 256> glyphs_of_characters(const std::array<char32_t, 256>& characters) {
  std::array<char32_t, 256> glyphs = characters;
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    // A byte the system maps to a control character (Windows' table of 869
    // gives 0x80 U+0080 where iconv has no character) has none to show: a
    // C1 control on a terminal may start a sequence.
    const char32_t c = glyphs[b];
    if (b < 0x20 || b == 0x7F) {
      glyphs[b] = cp437_glyph(b);
    } else if (c == 0 || c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      glyphs[b] = 0xFFFD;
    }
  }
  return glyphs;
}

int code_page_byte(const CodePage& page, char32_t character) {
  // Each page's characters, once: a map from character to byte.
  static std::map<int, std::map<char32_t, int>> bytes_of_pages;
  auto [at, fresh] = bytes_of_pages.try_emplace(page.number);
  if (fresh) {
    const std::array<char32_t, 256> glyphs = code_page_glyphs(page);
    for (int byte = 0xFF; byte >= 0x20; --byte) {
      if (byte != 0x7F && glyphs[static_cast<std::size_t>(byte)] != 0xFFFD) {
        at->second[glyphs[static_cast<std::size_t>(byte)]] = byte;
      }
    }
  }
  const auto found = at->second.find(character);
  return found == at->second.end() ? -1 : found->second;
}

}  // namespace quoxel
