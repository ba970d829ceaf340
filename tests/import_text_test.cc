// SPDX-License-Identifier: MIT
// What quoxel-import makes of a saying's bytes and what it says of them, on
// the built program: a line a file by default, a saying read as a printer
// or terminal shows it (overstrikes, escape sequences), and only encodings
// that read ASCII as ASCII.
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::same_bytes;
using testing::write_file;

testing::RunResult import_in(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {QUOXEL_IMPORT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::run_program(argv, dir.path, {});
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

long number_after(const std::string& line, const std::string& word) {
  const std::size_t at = line.find(word);
  return at == std::string::npos ? -1 : std::atol(line.c_str() + at + word.size());
}

// A whole fortune folder reports a line for each file and one for the
// total, whose counts are the files' counts added up; --verbose adds the
// sayings one by one, and the same lines for the files and the total. The
// folder is the test's own, laid out as Debian's fortune packages lay out
// theirs (files, their indexes, a folder of another language), so that
// what else the machine has installed there changes nothing.
TEST(QuoxelImportText, ALineAFileUnlessVerbose) {
  ScratchDir fortunes;
  const std::string too_long = std::string(200, 'x') + " is far too long for two lines of a screen.\n";
  write_file(fortunes.file("fortunes"), "A short saying.\n%\n" + too_long + "%\nAnother one.\n%\n");
  write_file(fortunes.file("fortunes.dat"), std::string(24, '\0'));
  write_file(fortunes.file("literature"), "Read it twice.\n%\n" + too_long + "%\n");
  write_file(fortunes.file("riddles"), "What has keys but no locks?\n%\n");
  ASSERT_EQ(::mkdir(fortunes.file("de").c_str(), 0755), 0);
  write_file(fortunes.file("de/sprueche"), "Nicht diese.\n%\n");
  ScratchDir dir;
  const testing::RunResult quiet = import_in(dir, {"--dry-run", fortunes.path});
  ASSERT_EQ(quiet.exit_status, 0) << quiet.err;
  const std::vector<std::string> lines = lines_of(quiet.err);
  // fortunes, literature, riddles; the folder of another language is not
  // read (a folder stands for its own files, not its folders').
  ASSERT_EQ(lines.size(), 4u) << quiet.err;
  long imported = 0;
  long skipped = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_TRUE(lines[i].starts_with(fortunes.path + "/"));
    imported += number_after(lines[i], ": imported ");
    skipped += number_after(lines[i], "; skipped ");
  }
  EXPECT_EQ(imported, 4);
  EXPECT_EQ(skipped, 2);
  EXPECT_TRUE(lines.back().starts_with("dry run: imported ")) << lines.back();
  EXPECT_EQ(number_after(lines.back(), "dry run: imported "), imported);
  EXPECT_EQ(number_after(lines.back(), "; skipped "), skipped);
  EXPECT_NE(lines.back().find(" too long"), std::string::npos) << "each reason counted: " << lines.back();

  const testing::RunResult verbose = import_in(dir, {"--dry-run", "--verbose", fortunes.path});
  ASSERT_EQ(verbose.exit_status, 0) << verbose.err;
  const std::vector<std::string> all = lines_of(verbose.err);
  EXPECT_EQ(all.size(), lines.size() + 2) << verbose.err;
  EXPECT_NE(verbose.err.find(": skipped: too long for two lines of 73\n"), std::string::npos);
  for (const std::string& line : lines) {
    EXPECT_NE(std::find(all.begin(), all.end(), line), all.end()) << line;
  }
}

// A saying as it prints. Overstrikes: a backspace steps back and what is
// struck over a column leaves its letter, or the accented letter a letter
// and its mark draw when the code page has it. Escape sequences and
// control strings (ECMA-48) go whole. The code page bytes are those of the
// code pages' published tables: 437 has c cedilla at 0x87, e circumflex at
// 0x88, e acute at 0x82; 866 has none of them.
TEST(QuoxelImportText, SayingsComeInAsTheyPrint) {
  const struct {
    const char* name;
    std::string line;
    int code_page;
    std::string expected;
  } cases[] = {
      {"underline first, letter by letter", "_\b_\bw_\bo_\br_\bd", 437, "word"},
      {"letters struck over underlines", "w\b_o\b_", 437, "wo"},
      {"underlines, then back over them", "a *__\b\bUN*lucky week", 437, "a *UN*lucky week"},
      {"bold by striking twice", "b\bbold", 437, "bold"},
      {"c and comma in 437", "fac\b,ade c\b, gar", 437, "fa\x87" "ade \x87 gar"},
      {"e and circumflex in 437", "e\b^te", 437, "\x88te"},
      {"the mark first", "fl'\bechette", 437, "fl\x82" "chette"},
      {"c and comma where the page lacks it", "c\b, e\b^", 866, "c e"},
      {"a letter and a sign that draws none", "a\b,", 437, "a"},
      {"a backspace at the start", "\bstart", 437, "start"},
      {"SGR reset and colour", "\x1b[0mReset\x1b[1;33m now", 437, "Reset now"},
      {"a CSI cut by the line end", "end\x1b[1;3", 437, "end"},
      {"C1 CSI in UTF-8", "\xC2\x9B" "31mred", 437, "red"},
      {"OSC to BEL", "\x1b]0;title\x07here", 437, "here"},
      {"OSC to ST", "\x1b]2;title\x1b\\here", 437, "here"},
      {"a character set designation", "\x1b(Bplain", 437, "plain"},
      {"ESC and one byte", "\x1b" "7saved\x1b" "8", 437, "saved"},
      {"a stray ESC before a word", "a \x1b por", 437, "a  por"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("in.txt"), c.line + "\n");
    const testing::RunResult run = import_in(dir, {"--codepage", std::to_string(c.code_page), "in.txt"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(same_bytes("1:\r\n" + c.expected + "\r\n\r\n", read_file(dir.file("quoxel.dat"))));
  }
}

// Debian's own files: fortunes-min underlines with overstrikes, and a
// saying of fortunes-es holds a stray ESC.
TEST(QuoxelImportText, DebianFortunesWithOverstrikesAndEscapes) {
  const struct {
    const char* file;
    std::string line;  // a quote line the import gives
  } cases[] = {
      {"/usr/share/games/fortunes/fortunes", "It's a very *UN*lucky week in which to be took dead."},
      {"/usr/share/games/fortunes/es/deprimente.fortunes",
       "Si pudiera comprar a  por lo que vale, y venderlo por lo que cree"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    if (!testing::file_exists(c.file)) {
      GTEST_SKIP() << c.file << " is missing: scripts/install-deps test installs it";
    }
    ScratchDir dir;
    const testing::RunResult run = import_in(dir, {c.file});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string quotes = read_file(dir.file("quoxel.dat"));
    EXPECT_NE(quotes.find("\r\n" + c.line + "\r\n"), std::string::npos);
    EXPECT_EQ(quotes.find("\x1b"), std::string::npos);
    EXPECT_EQ(quotes.find("\b"), std::string::npos);
    EXPECT_EQ(quotes.find("__"), std::string::npos);
  }
}

// bytes through iconv from one encoding to another; false when it fails.
bool through_iconv(const std::string& to, const std::string& from, std::string bytes, std::string& out) {
  const iconv_t handle = ::iconv_open(to.c_str(), from.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(bytes.size() * 8 + 16, '\0');
  char* in = bytes.data();
  std::size_t in_left = bytes.size();
  char* put = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = ::iconv(handle, &in, &in_left, &put, &out_left);
  const std::size_t flushed = ::iconv(handle, nullptr, nullptr, &put, &out_left);
  ::iconv_close(handle);
  out.resize(out.size() - out_left);
  return done != static_cast<std::size_t>(-1) && flushed != static_cast<std::size_t>(-1);
}

// Whether an encoding keeps ASCII's bytes, told by iconv and not by the
// program under test: ASCII written in it is the same bytes, and those
// bytes read back from it are ASCII again.
bool keeps_ascii(const std::string& encoding) {
  std::string ascii;
  for (int byte = 0x01; byte <= 0x7F; ++byte) ascii += static_cast<char>(byte);
  std::string written;
  std::string read_back;
  return through_iconv(encoding, "UTF-8", ascii, written) && written == ascii &&
         through_iconv("UTF-8", encoding, written, read_back) && read_back == ascii;
}

// --from takes an encoding only when it reads every ASCII byte as itself:
// a fortune file's % lines and every rule of the reader are ASCII.
TEST(QuoxelImportText, FromTakesOnlyEncodingsThatKeepAscii) {
  const std::string saying = "Plain words, 100% ASCII: {braces} [brackets] back\\slash ~tilde~ `quote`";
  for (const std::string encoding :
       {"ISO-8859-1", "CP437", "KOI8-R", "CP1252", "IBM037", "UTF-16", "UTF-16LE", "UTF-32", "UTF-7", "SHIFT_JIS"}) {
    SCOPED_TRACE(encoding);
    const bool kept = keeps_ascii(encoding);
    ScratchDir dir;
    write_file(dir.file("in.txt"), saying + "\n");
    const testing::RunResult run = import_in(dir, {"--from", encoding, "in.txt"});
    if (kept) {
      EXPECT_EQ(run.exit_status, 0) << run.err;
      EXPECT_TRUE(same_bytes("1:\r\n" + saying + "\r\n\r\n", read_file(dir.file("quoxel.dat"))));
    } else {
      EXPECT_EQ(run.exit_status, 2);
      EXPECT_NE(run.err.find("quoxel-import: cannot read text in " + encoding + ": it does not keep ASCII's bytes"),
                std::string::npos)
          << run.err;
      EXPECT_FALSE(testing::file_exists(dir.file("quoxel.dat")));
    }
  }
  // Both kinds are in the table, so that the test tells them apart.
  EXPECT_TRUE(keeps_ascii("ISO-8859-1"));
  EXPECT_FALSE(keeps_ascii("IBM037"));
}

// The summary keeps a line of advice for each reason that has one: the
// encoding to give where sayings were not UTF-8 (or not the encoding
// given), and the code page that has every character of the sayings that
// have no form in the board's. A reason without advice adds no line.
TEST(QuoxelImportText, TheSummarySaysWhatWouldBringTheSkippedIn) {
  const std::string cyrillic = "\xD0\xA2\xD0\xB8\xD1\x88\xD0\xB5 \xD0\xB5\xD0\xB4\xD0\xB5\xD1\x88\xD1\x8C.\n";  // Тише едешь.
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string sayings;
    std::string tail;  // the summary and what follows it
  } cases[] = {
      {"Latin-1 without --from", {}, "caf\xE9 au lait\nPlain words.\n",
       "imported 1 saying as 1; skipped 1 (1 unreadable)\n"
       "1 unreadable: not UTF-8; give their encoding with --from (for example --from ISO-8859-1)\n"},
      {"not the encoding given", {"--from", "ASCII"}, "caf\xE9 au lait\nPlain words.\n",
       "imported 1 saying as 1; skipped 1 (1 unreadable)\n"
       "1 unreadable: not valid ASCII; give their encoding with --from\n"},
      {"Cyrillic into code page 437", {}, cyrillic + "Plain words.\n" + cyrillic.substr(0, 8) + "\n",
       "imported 1 saying as 1; skipped 2 (2 no form in code page 437)\n"
       "2 with no form in code page 437: code page 866 (Cyrillic) has every character of them all, for a board in "
       "that code page (--codepage 866)\n"},
      {"Cyrillic and Greek, most of them Cyrillic", {},
       cyrillic + "\xCE\xB1\xCE\xB2\xCE\xB3.\n" + cyrillic.substr(0, 8) + "\n",
       "imported 0 sayings; skipped 3 (3 no form in code page 437)\n"
       "3 with no form in code page 437: code page 866 (Cyrillic) has every character of 2 of them, for a board in "
       "that code page (--codepage 866)\n"},
      {"a reason without advice", {}, "12:\nPlain words.\n",
       "imported 1 saying as 1; skipped 1 (1 unreadable)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("in.txt"), c.sayings);
    std::vector<std::string> args = c.options;
    args.push_back("in.txt");
    const testing::RunResult run = import_in(dir, args);
    EXPECT_TRUE(run.err.ends_with("\n" + c.tail)) << run.err;
  }
}

}  // namespace
}  // namespace quoxel
