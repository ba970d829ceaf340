// SPDX-License-Identifier: MIT
// The saying reader and the fit over arbitrary bytes, fed in pieces of
// arbitrary sizes: no crash, the same sayings however the bytes are cut,
// memory held to its bounds, and every fitted saying within the quote lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "import/code_page_text.h"
#include "import/saying_fit.h"
#include "import/saying_source.h"

namespace {

// Calls abort instead of using assert, so the checks also hold in builds with NDEBUG.
void require(bool holds) {
  if (!holds) std::abort();
}

bool same(const std::vector<quoxel::Saying>& a, const std::vector<quoxel::Saying>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].line != b[i].line || a[i].lines != b[i].lines || a[i].attribution != b[i].attribution ||
        a[i].oversized != b[i].oversized) {
      return false;
    }
  }
  return true;
}

// A reader's kept bytes stay bounded, whatever came in.
void require_bounded(const quoxel::SayingReader& reader, std::size_t piece) {
  require(reader.line.size() <= quoxel::max_saying_bytes + 1);
  // The head may pass the probe size by less than one piece, so this bound holds only when piece
  // is the size the caller really feeds.
  require(reader.head.size() < quoxel::fortune_probe_bytes + piece);
  std::size_t kept = 0;
  // Each line counts one byte more than its text: "a" and "bc" make 2 + 3 = 5.
  for (const std::string& line : reader.saying.lines) kept += line.size() + 1;
  require(kept <= quoxel::max_saying_bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte holds two flags and, in its upper six bits, the width: 0 there means the widest
  // quote line, other values give 2 to 64. So 0x29 means paragraphs, no CP437, and width 10 + 1 =
  // 11.
  const bool paragraphs = data[0] & 1;
  const bool from_cp437 = data[0] & 2;
  const std::size_t width = data[0] >> 2 == 0 ? quoxel::widest_quote_line : (data[0] >> 2) % 73 + 1;
  // The whole second byte sets the piece size, 1 to 31, while its top two bits also serve as
  // flags: 0xC5 is 197, which gives pieces of 197 % 31 + 1 = 12 bytes, with rot13 and code page
  // 866.
  const std::size_t piece = data[1] % 31 + 1;
  const bool rot13 = data[1] & 0x40;
  const int code_page = data[1] & 0x80 ? 866 : 437;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  // Both readers must start from the same state, or a difference between their sayings would say
  // nothing about where the bytes were cut.
  const auto start = [&] {
    quoxel::SayingReader reader = quoxel::start_reading("f", paragraphs);
    if (rot13) {
      reader.kind = quoxel::SourceKind::fortune;
      reader.rot13 = true;
    }
    return reader;
  };
  quoxel::SayingReader whole = start();
  std::vector<quoxel::Saying> at_once;
  quoxel::read_bytes(whole, text, at_once);
  quoxel::read_end(whole, at_once);

  quoxel::SayingReader cut = start();
  std::vector<quoxel::Saying> in_pieces;
  // substr shortens the last piece. Empty text skips the loop, and the reader meets read_end
  // alone, just as a file without bytes would.
  for (std::size_t at = 0; at < text.size(); at += piece) {
    quoxel::read_bytes(cut, text.substr(at, piece), in_pieces);
    require_bounded(cut, piece);
  }
  quoxel::read_end(cut, in_pieces);
  // Refusal must not depend on the cut either. Once both refuse alike, the sayings collected
  // before that are not compared.
  require(whole.refused == cut.refused);
  if (!whole.refused.empty()) return 0;
  require(same(at_once, in_pieces));

  // Kept across inputs, so the conversions are set up once per process. Index 0 is code page 437
  // and index 1 is 866, which the choice below must match.
  static quoxel::TextConversion from_utf8[2];
  static quoxel::TextConversion from_dos[2];
  static bool started = false;
  if (!started) {
    started = true;
    for (int k = 0; k < 2; ++k) {
      const quoxel::CodePage& page = quoxel::board_code_page(k ? 866 : 437);
      quoxel::start_conversion(from_utf8[k], page, "", k == 1);
      quoxel::start_conversion(from_dos[k], page, "CP437", false);
    }
  }
  quoxel::TextConversion& conversion = (from_cp437 ? from_dos : from_utf8)[code_page == 866 ? 1 : 0];
  for (const quoxel::Saying& saying : at_once) {
    std::size_t bytes = 0;
    for (const std::string& line : saying.lines) bytes += line.size() + 1;
    require(bytes <= quoxel::max_saying_bytes);
    require(!saying.oversized || saying.lines.empty());
    require(saying.line >= 1);
    if (saying.oversized) continue;
    std::vector<std::string> lines;
    bool convertible = true;
    for (const std::string& line : saying.lines) {
      const quoxel::ConvertedLine converted = quoxel::convert_line(conversion, line);
      // Checked before the invalid and missing flags are looked at, so even a line that is about
      // to be dropped must hold no control bytes.
      for (const char c : converted.bytes) {
        // Without the cast, a byte such as 0x82 would be negative where char is signed and would
        // fail the test below.
        const auto b = static_cast<unsigned char>(c);
        require(b >= 0x20 && b != 0x7F);
      }
      // One such line drops the whole saying from the fit. The sayings after it are still tried.
      if (converted.invalid || converted.missing) {
        convertible = false;
        break;
      }
      lines.push_back(converted.bytes);
    }
    if (!convertible) continue;
    const quoxel::FittedSaying fitted = quoxel::fit_saying(lines, saying.attribution, width);
    if (fitted.result == quoxel::FitResult::too_long || fitted.result == quoxel::FitResult::empty) continue;
    for (const std::string* line : {&fitted.line1, &fitted.line2}) {
      require(line->size() <= width);
      // The empty test must come first, since front() and back() are undefined on an empty string.
      require(line->empty() || (line->front() != ' ' && line->back() != ' '));
      for (const char c : *line) {
        const auto b = static_cast<unsigned char>(c);
        require(b >= 0x20 && b != 0x7F);
      }
    }
    // A fitted saying may leave its second line empty, but never its first.
    require(!fitted.line1.empty());
  }
  return 0;
}
