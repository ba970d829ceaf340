// SPDX-License-Identifier: MIT
#include "input/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <string_view>

#include "input/failure.h"
#include "run/cp437_glyphs.h"

namespace quoxel {
namespace {

// The DOS code pages, most used first within each script, as hints name
// them. iconv knows most by IBM<n>, some only by CP<n>.
struct KnownPage {
  int number;
  const char* used_for;
};

// Candidates only: board_code_pages keeps those that iconv knows and that have the box at its
// bytes, in this order.
constexpr KnownPage known_pages[] = {
    {437, "United States"},
    {850, "Western Europe"},
    {852, "Central Europe"},
    {866, "Cyrillic"},
    {737, "Greek"},
    {857, "Turkish"},
    {862, "Hebrew"},
    {865, "Nordic"},
    {860, "Portuguese"},
    {863, "Canadian French"},
    {861, "Icelandic"},
    {775, "Baltic"},
    {869, "Greek, modern"},
    {1125, "Ukrainian"},
    {858, "Western Europe, with the euro sign"},
    {855, "Cyrillic, older"},
    {851, "Greek, older"},
    {856, "Hebrew, older"},
    {864, "Arabic"},
    {868, "Urdu"},
    {874, "Thai"},
};

// The box the screens draw, at its bytes.
constexpr struct {
  unsigned char byte;
  char32_t character;
} box_bytes[] = {{0xC9, 0x2554}, {0xCD, 0x2550}, {0xBB, 0x2557}, {0xBA, 0x2551}, {0xC8, 0x255A}, {0xBC, 0x255D}};

struct Conversion {
  iconv_t handle = reinterpret_cast<iconv_t>(-1);
  bool open() const { return handle != reinterpret_cast<iconv_t>(-1); }
};

iconv_t open_either(const char* to, const char* from) { return ::iconv_open(to, from); }

// The character of one byte in the page, or 0 when it has none.
char32_t character_of(iconv_t to_utf32, unsigned char byte) {
  char in_bytes[1] = {static_cast<char>(byte)};
  unsigned char out_bytes[8] = {};
  char* in = in_bytes;
  std::size_t in_left = 1;
  char* out = reinterpret_cast<char*>(out_bytes);
  std::size_t out_left = sizeof out_bytes;
  ::iconv(to_utf32, nullptr, nullptr, nullptr, nullptr);
  // One UTF-32 character fills four of the eight bytes, so any other count left over means the
  // byte did not give exactly one character. The target is named UTF-32BE, with its byte order, so
  // that iconv puts no byte order mark in front.
  if (::iconv(to_utf32, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || out_left != 4) return 0;
  // The high byte comes first, whatever the machine's own order: 0xC9 of page 437 gives 00 00 25
  // 54, which becomes 0x2554.
  return static_cast<char32_t>(out_bytes[0]) << 24 | static_cast<char32_t>(out_bytes[1]) << 16 |
         static_cast<char32_t>(out_bytes[2]) << 8 | out_bytes[3];
}

// The iconv name a page is known by, or "" when iconv has it under neither.
std::string iconv_name_of(int number) {
  // The name is tried by opening a converter and closing it again; the first that opens is
  // returned, so IBM437 goes before CP437.
  for (const char* prefix : {"IBM", "CP"}) {
    const std::string name = prefix + std::to_string(number);
    const iconv_t handle = open_either("UTF-32BE", name.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) continue;
    ::iconv_close(handle);
    return name;
  }
  return {};
}

// Whether the page has the box at the screens' bytes.
bool keeps_the_box(const std::string& iconv_name) {
  const iconv_t handle = open_either("UTF-32BE", iconv_name.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return false;
  bool keeps = true;
  // After the first byte that differs, keeps is false and the remaining bytes are no longer
  // converted.
  for (const auto& box : box_bytes) keeps = keeps && character_of(handle, box.byte) == box.character;
  ::iconv_close(handle);
  return keeps;
}

}  // namespace

const std::vector<CodePage>& board_code_pages() {
  // Worked out at the first call and kept until the program ends, so the references that
  // board_code_page hands out stay valid.
  static const std::vector<CodePage> pages = [] {
    std::vector<CodePage> found;
    for (const KnownPage& known : known_pages) {
      const std::string name = iconv_name_of(known.number);
      if (!name.empty() && keeps_the_box(name)) found.push_back({known.number, name, known.used_for});
    }
    return found;
  }();
  return pages;
}

const CodePage& board_code_page(int number) {
  for (const CodePage& page : board_code_pages()) {
    if (page.number == number) return page;
  }
  const std::string what = "use code page " + std::to_string(number);
  // No page matched, so this throws either way; iconv is asked again only to choose the reason.
  const std::string name = iconv_name_of(number);
  if (name.empty()) fail(what, "", "iconv has no code page of that number");
  fail(what, "", "its bytes 0xC9 0xCD 0xBB 0xBA 0xC8 0xBC are not the double-line box the screens draw with");
}

std::array<char32_t, 256> code_page_glyphs(const CodePage& page) {
  std::array<char32_t, 256> glyphs{};
  const iconv_t handle = open_either("UTF-32BE", page.iconv_name.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) fail_errno("use code page " + std::to_string(page.number), "", errno);
  // An int, since an unsigned char would wrap from 255 to 0 and the loop would never end.
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    // Control bytes and 0x7F take their pictures from the CP437 glyphs in every page, as iconv
    // would give control characters for them.
    if (b < 0x20 || b == 0x7F) {
      glyphs[b] = cp437_glyph(b);
      continue;
    }
    const char32_t character = character_of(handle, b);
    // 0 can only mean "no character" here, because byte 0x00 was dealt with above. U+FFFD marks
    // such bytes for code_page_byte, which passes over them.
    glyphs[b] = character != 0 ? character : 0xFFFD;
  }
  ::iconv_close(handle);
  return glyphs;
}

int code_page_byte(const CodePage& page, char32_t character) {
  // Each page's characters, once: a map from character to byte.
  static std::map<int, std::map<char32_t, int>> bytes_of_pages;
  // The key is the page's number alone, and fresh is true only when that number is first asked
  // for, so later calls skip the 256 conversions.
  auto [at, fresh] = bytes_of_pages.try_emplace(page.number);
  if (fresh) {
    const std::array<char32_t, 256> glyphs = code_page_glyphs(page);
    // Runs downwards so that the lowest byte wins where two hold the same character, since a later
    // assignment replaces an earlier one. It stops at 0x20: the pictures that code_page_glyphs
    // gives control bytes are for display and must not be found as text, or a character could turn
    // into a control byte.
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
