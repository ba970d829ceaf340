// SPDX-License-Identifier: MIT
#include "base/cp437_glyphs.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "test_support.h"

namespace quoxel {
namespace {

// The glyph of byte in UTF-8, as the table gives it.
std::string table_glyph(int byte) {
  std::string out;
  append_utf8(out, cp437_glyph(static_cast<unsigned char>(byte)));
  return out;
}

// byte converted by glibc's own IBM437 table, an independent source for the
// printable bytes (it gives control codes for the others).
std::string iconv_glyph(iconv_t converter, int byte) {
  char in_byte = static_cast<char>(byte);
  char* in = &in_byte;
  std::size_t in_left = 1;
  char out_bytes[8];
  char* out = out_bytes;
  std::size_t out_left = sizeof out_bytes;
  if (::iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) return "(no conversion)";
  return std::string(out_bytes, sizeof out_bytes - out_left);
}

// The printable bytes, shades and box drawing among them, each against
// iconv; neighbours that look alike (the three shades, the single and double
// lines) are each their own glyph only if every byte is checked.
TEST(Cp437Glyph, PrintableBytesMatchIconv) {
  const iconv_t converter = ::iconv_open("UTF-8", "IBM437");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "glibc has no IBM437 converter";
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    SCOPED_TRACE(testing::visible(std::string(1, static_cast<char>(byte))));
    EXPECT_EQ(table_glyph(byte), iconv_glyph(converter, byte));
  }
  ::iconv_close(converter);
}

// The glyphs a PC text screen draws for the control bytes, from the code
// page's published chart; NUL draws as a blank cell.
TEST(Cp437Glyph, ControlBytesShowTheChartsGlyphs) {
  const struct {
    int byte;
    const char* glyph;
  } chart[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x04, "♦"}, {0x05, "♣"}, {0x06, "♠"}, {0x07, "•"},
      {0x08, "◘"}, {0x09, "○"}, {0x0A, "◙"}, {0x0B, "♂"}, {0x0C, "♀"}, {0x0D, "♪"}, {0x0E, "♫"}, {0x0F, "☼"},
      {0x10, "►"}, {0x11, "◄"}, {0x12, "↕"}, {0x13, "‼"}, {0x14, "¶"}, {0x15, "§"}, {0x16, "▬"}, {0x17, "↨"},
      {0x18, "↑"}, {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"}, {0x1C, "∟"}, {0x1D, "↔"}, {0x1E, "▲"}, {0x1F, "▼"},
      {0x7F, "⌂"},
  };
  for (const auto& entry : chart) {
    SCOPED_TRACE(entry.byte);
    EXPECT_EQ(table_glyph(entry.byte), entry.glyph);
  }
}

}  // namespace
}  // namespace quoxel
