// SPDX-License-Identifier: MIT
#include "input/text_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <vector>

#include "base/failure.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::same_bytes;
using testing::visible;
using testing::write_file;

// Buffer sizes every read case runs with: tiny ones put each line end,
// Ctrl-Z and NUL on a buffer boundary somewhere.
constexpr std::size_t capacities[] = {1, 2, 3, 5, text_file_buffer_size};

// The buffer was allocated for text_file_buffer_size bytes at the opening, so capacity may be
// lowered here but never raised above that: refill reads up to capacity bytes into it.
TextFile open_with_capacity(const std::string& path, std::size_t capacity) {
  TextFile file = open_for_reading(path);
  file.capacity = capacity;
  return file;
}

// Reads every line until at_end, then checks that one more read fails.
std::vector<std::string> read_all_lines(TextFile& file) {
  std::vector<std::string> lines;
  while (!at_end(file)) lines.push_back(read_line(file));
  // at_end has met the end of data by now and end_of_data stays set, so the first take in
  // read_line gives nothing and it throws, for an empty file too.
  EXPECT_THROW(read_line(file), Failure);
  return lines;
}

// bytes is a std::string so that it can hold NULs; lines is what read_all_lines must give,
// whatever the buffer size.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(ReadLine, LineEndsAndEndOfData) {
  // Cases with a NUL give their length, since a plain literal would be cut there. A literal is
  // split after \x1A where a hex digit follows, or the escape would take in that digit as well.
  const LineCase cases[] = {
      {"CR LF ends lines", "A\r\nB\r\n", {"A", "B"}},
      {"CR alone ends a line", "A\rB\r\n", {"A", "B"}},
      {"CR CR LF gives an empty line", "A\r\r\nB", {"A", "", "B"}},
      {"LF alone is content", "A\nB\r\n", {"A\nB"}},
      {"LF CR is content", "A\n\rB\r\n", {"A\n\rB"}},
      {"LF after CR LF starts the next line", "A\r\n\nB\r\n", {"A", "\nB"}},
      {"LF LF CR is content", "A\n\n\rB\r\n", {"A\n\n\rB"}},
      {"second CR after LF CR ends the line", "A\n\r\rB", {"A\n\r", "B"}},
      {"LF-only file is one line", "one\ntwo\nthree\n", {"one\ntwo\nthree\n"}},
      {"last line without line end", "A\r\nlast", {"A", "last"}},
      {"empty file", "", {}},
      {"Ctrl-Z ends the data", "AB\x1A" "C\r\n", {"AB"}},
      {"Ctrl-Z after the last line end", "A\r\n\x1A", {"A"}},
      {"Ctrl-Z right after CR", "A\r\x1A\nB", {"A"}},
      {"Ctrl-Z first", "\x1A" "A\r\n", {}},
      {"NUL is dropped", std::string("A\0B\r\n", 5), {"AB"}},
      {"NUL alone is an empty line", std::string("\0\r\n", 3), {""}},
      {"CR then end of data", "A\r", {"A"}},
      {"high bytes, tabs, commas and quotes stay", "\xC9\t,\"'\xFF\r\n", {"\xC9\t,\"'\xFF"}},
      {"a 300-byte line is read whole", std::string(300, 'x') + "\r\n", {std::string(300, 'x')}},
  };
  ScratchDir dir;
  for (const LineCase& c : cases) {
    write_file(dir.file("in"), c.bytes);
    for (std::size_t capacity : capacities) {
      SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(capacity) + ": " + visible(c.bytes));
      // Opened anew for each capacity, as the reader before it has used up its data. With a
      // capacity of 1 the LF of a CR LF is never in the buffer together with its CR, so consume_lf
      // has to refill to find it.
      TextFile file = open_with_capacity(dir.file("in"), capacity);
      EXPECT_EQ(read_all_lines(file), c.lines);
    }
  }
}

TEST(ReadLine, LengthLimit) {
  ScratchDir dir;
  // The text reaches 32767 bytes, which append still allows; the NUL after them is dropped before
  // append and so does not make it 32768.
  write_file(dir.file("ok"), std::string(32767, 'x') + std::string("\0\r\n", 3));
  TextFile ok = open_for_reading(dir.file("ok"));
  EXPECT_EQ(read_line(ok).size(), 32767u);

  write_file(dir.file("long"), std::string(32768, 'x') + "\r\n");
  TextFile too_long = open_for_reading(dir.file("long"));
  EXPECT_THROW(read_line(too_long), Failure);
}

// NUL bytes are dropped, so they never reach the text's limit; the raw bytes
// of a line have one of their own, NULs and a number's spaces included.
TEST(ReadLine, RawBytesOfALineAreBounded) {
  ScratchDir dir;
  // With the limit at 1048576, the first case counts 2 letters, 1048573 NULs and the CR, exactly
  // the limit; the LF goes through consume_lf uncounted. The second has 2 + 1048575 bytes before
  // its CR, one too many.
  const struct {
    const char* name;
    std::string bytes;
    bool fails;
  } cases[] = {
      {"NULs up to the bound", "ab" + std::string(max_raw_line_bytes - 3, '\0') + "\r\n", false},
      {"NULs past the bound", "ab" + std::string(max_raw_line_bytes - 1, '\0') + "\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file("nuls"), c.bytes);
    TextFile line = open_for_reading(dir.file("nuls"));
    TextFile number = open_for_reading(dir.file("nuls"));
    if (c.fails) {
      EXPECT_THROW(read_line(line), Failure);
    } else {
      EXPECT_EQ(read_line(line), "ab");
    }
    // The same file size made of spaces and a number: 1048573 spaces, two digits and the CR just
    // reach the limit, while with 1048575 spaces the second digit passes it.
    write_file(dir.file("spaces"), std::string(c.bytes.size() - 4, ' ') + "12\r\n");
    TextFile spaces = open_for_reading(dir.file("spaces"));
    if (c.fails) {
      EXPECT_THROW(read_integer(spaces), Failure);
    } else {
      EXPECT_EQ(read_integer(spaces), 12);
    }
  }
}

TEST(ReadLine, FailureNamesTheLineAndFile) {
  ScratchDir dir;
  write_file(dir.file("two"), "a\r\nb\r\n");
  TextFile file = open_for_reading(dir.file("two"));
  read_line(file);
  read_line(file);
  // Caught by hand rather than with EXPECT_THROW, because the fields of the Failure are checked.
  try {
    read_line(file);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.path, dir.file("two"));
    // line_label names lines_read + 1, the line being asked for: two lines were read, so the third
    // is the one that fails.
    EXPECT_NE(failure.action.find("line 3"), std::string::npos) << failure.action;
  }
}

TEST(ReadLine, ReadErrorOfADirectoryFails) {
  ScratchDir dir;
  // POSIX lets a directory be opened read-only; the error comes with the first read, so at_end
  // must throw and not the opening.
  TextFile file = open_for_reading(dir.path);
  EXPECT_THROW(at_end(file), Failure);
}

// Quote files of whole pages, read through windows to their last byte: the
// key line ends the file, its CR and LF its last two bytes, so that a
// window reaching the end would be read past the file's end.
TEST(SkipToTrimmedLine, FindsTheKeyAtTheEndOfAFileOfWholePages) {
  constexpr std::size_t mib = 1024 * 1024;
  ScratchDir dir;
  for (const std::size_t size : {file_window_size + 4096, 3 * mib, 6 * mib + 8192}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::string last = "7:\r\n";
    std::string bytes;
    bytes.reserve(size);
    long lines = 0;
    // Stops with 75 to 100 bytes left, as a line here has at most 26. The filler line's length,
    // what is left less 6, therefore cannot wrap below zero.
    while (bytes.size() + 100 < size) {
      bytes += "a line of sayings " + std::to_string(lines++) + "\r\n";
    }
    bytes += std::string(size - bytes.size() - last.size() - 2, 'x') + "\r\n" + last;
    ASSERT_EQ(bytes.size(), size);
    write_file(dir.file("quotes"), bytes);
    TextFile file = open_for_reading(dir.file("quotes"));
    // Makes sure the file is read through windows; through plain reads the test would pass without
    // trying what it is for.
    ASSERT_NE(file.windows.size, 0u);
    EXPECT_TRUE(skip_to_trimmed_line(file, "7:"));
    // The numbered lines, the line of x and the key line itself.
    EXPECT_EQ(file.lines_read, lines + 2);
    // The key line's LF must have been consumed with its CR: left behind, it would count as
    // content and at_end would be false.
    EXPECT_TRUE(at_end(file));
    EXPECT_NO_THROW(close_file(file));
  }
}

// A file saved by Notepad as "Unicode" (UTF-16, after a byte order mark)
// reads otherwise than it shows: its close leaves one notice that names it
// and tells how to save it, read through a buffer or through windows. Other
// first bytes, a code page 437 FF among them, leave none.
TEST(CloseFile, UTF16TextLeavesTheHintToSaveItOtherwise) {
  const auto utf16le = [](std::string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) bytes += std::string{c, '\0'};
    return bytes;
  };
  std::string utf16be = "\xFE\xFF";
  for (char c : std::string_view("1:\r\nDeep roots\r\n")) utf16be += std::string{'\0', c};
  std::string large = utf16le("1:\r\nDeep roots\r\noutlast the storm.\r\n");
  while (large.size() < file_window_size + 4096) large += utf16le("a line of sayings\r\n").substr(2);
  const struct {
    const char* name;
    std::string bytes;
    bool hint;
  } cases[] = {
      {"UTF-16 little-endian, as Notepad saves Unicode", utf16le("1:\r\nDeep roots\r\n"), true},
      {"UTF-16 big-endian", utf16be, true},
      {"UTF-16 past a window", large, true},
      {"UTF-8 after its byte order mark", "\xEF\xBB\xBF" "1:\r\nDeep roots\r\n", false},
      {"code page 437 starting with 0xFF", "\xFF" "1:\r\n", false},
      {"the mark further in", "1:\r\n\xFF\xFE\r\n", false},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file("quoxel.dat"), c.bytes);
    TextFile file = open_for_reading(dir.file("quoxel.dat"));
    while (!at_end(file)) read_line(file);
    close_file(file);
    const std::vector<std::string> notices = take_notices();
    ASSERT_EQ(notices.size(), c.hint ? 1u : 0u);
    if (c.hint) {
      EXPECT_TRUE(notices[0].starts_with(message_quote(dir.file("quoxel.dat")) + ": ")) << notices[0];
      EXPECT_NE(notices[0].find("UTF-16"), std::string::npos) << notices[0];
      EXPECT_NE(notices[0].find("save it as ANSI or UTF-8"), std::string::npos) << notices[0];
    }
  }
}

// The last page or two of a large file come through read(), after its
// windows: a cut there must not pass for the file's true end, whether it
// comes while the last window is read (the next window's look at the file
// sees it) or once read() has begun on those pages (only the count of bytes
// taken in against the size at opening does). For the second, the buffer is
// smaller than those pages, so that the cut can come between two reads.
TEST(ReadLine, ACutAfterTheLastWindowIsNotTheEndOfTheFile) {
  const struct {
    const char* name;
    std::size_t capacity;  // 0: the usual buffer
    bool windows_done;     // cut once read() has taken some of the rest
  } cases[] = {
      {"cut while the last window is read", 0, false},
      {"cut between two reads after the windows", 1024, true},
  };
  ScratchDir dir;
  std::string bytes;
  while (bytes.size() < 3 * 1024 * 1024) bytes += "a line of sayings\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file("quotes"), bytes);
    TextFile file = open_for_reading(dir.file("quotes"));
    ASSERT_NE(file.windows.size, 0u);
    if (c.capacity != 0) file.capacity = c.capacity;
    if (c.windows_done) {
      while (file.windows.size != 0 || file.taken_in == file.windows.next) read_line(file);
      ASSERT_GT(file.windows.next, 0u);
    } else {
      // Lines into the last window, the only one shorter than the rest.
      while (file.windows.length == 0 || file.windows.length == file.windows.size) read_line(file);
      ASSERT_NE(file.windows.size, 0u);
      ASSERT_TRUE(file.window_at_hand || file.copy_of_window);
    }
    ASSERT_LT(file.taken_in, bytes.size());
    ASSERT_EQ(::truncate(dir.file("quotes").c_str(), static_cast<off_t>(file.taken_in + 100)), 0);
    try {
      while (!at_end(file)) read_line(file);
      ADD_FAILURE() << "the cut passed for the end of the file";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.reason, "the file was cut short while it was read");
    }
  }
}

TEST(OpenForReading, MissingFileFails) {
  ScratchDir dir;
  // Each of the three, the empty path included, makes open fail with ENOENT, hence the one message
  // for all.
  for (const std::string& path : {dir.file("absent"), dir.file("no/such/dir"), std::string()}) {
    SCOPED_TRACE(path);
    try {
      open_for_reading(path);
      FAIL() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(describe(failure), "cannot open " + message_quote(path) + " for reading: No such file or directory");
    }
  }
}

// Every buffer starts on a page, however the allocations before it fell:
// the kernel copies into one that starts just past a page several times
// slower on some processors.
TEST(OpenForReading, BuffersStartOnAPage) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), "b\r\n");
  // Keeps all the files open together, so that their buffers lie at different addresses. Growing
  // the vector moves them, and a move must carry the aligned start along with its storage.
  std::vector<TextFile> files;
  for (int i = 0; i < 4; ++i) files.push_back(open_for_reading(dir.file("quoxel.cfg")));
  // Never closed, so its destructor abandons the replacement.
  files.push_back(open_for_writing(dir.file("QUOTES.ASC")));
  for (const TextFile& file : files) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(file.buffer.get()) % 4096, 0u);
}

// next_line is not looked at when value is empty, since a failed read promises nothing about where
// the next one starts.
struct IntegerCase {
  const char* name;
  std::string bytes;
  std::optional<int> value;  // nothing: read_integer fails
  std::string next_line;     // what read_line gives afterwards ("<end>" at end of data)
};

TEST(ReadInteger, FieldSeparatorAndValue) {
  // Halves go to the even neighbour, so 32767.5 becomes 32768 and is out of range. In the case
  // with LF CR, the CR is skipped and the field goes on as 1, LF, 2, which reads as 1. The NUL
  // literal is split because \02 would be a single octal escape.
  const IntegerCase cases[] = {
      {"leading spaces", "   42\r\nX", 42, "X"},
      {"space ends the field, the rest stays", "42 word\r\nX", 42, "word"},
      {"spaces then line end are consumed", "42   \r\nX", 42, "X"},
      {"comma ends the field", "4,2\r\n", 4, "2"},
      {"spaces then comma", "4  ,2\r\n", 4, "2"},
      {"leading zeros", "007\r\n", 7, "<end>"},
      {"half to even down", "2.5\r\n", 2, "<end>"},
      {"half to even up", "3.5\r\n", 4, "<end>"},
      {"negative half to even", "-2.5\r\n", -2, "<end>"},
      {"exponent", "1E3\r\n", 1000, "<end>"},
      {"letters give 0", "abc\r\nX", 0, "X"},
      {"empty line gives 0 and stays on its line", "\r\nX", 0, "X"},
      {"largest", "32767", 32767, "<end>"},
      {"smallest", "-32768", -32768, "<end>"},
      {"above range", "32768", std::nullopt, ""},
      {"below range", "-32769", std::nullopt, ""},
      {"rounds out of range", "32767.5", std::nullopt, ""},
      {"spaces only without line end", "   ", std::nullopt, ""},
      {"spaces only with line end", "   \r\nX", 0, "X"},
      {"empty file", "", std::nullopt, ""},
      {"LF is part of the field", "\n12\r\nX", 12, "X"},
      {"CR after a collected LF is skipped", "1\n\r2\r\nX", 1, "X"},
      {"NUL dropped", std::string("1\0" "2\r\n", 5), 12, "<end>"},
      {"Ctrl-Z ends the field", "12\x1A" "3\r\n", 12, "<end>"},
      {"CR alone ends the field", "12\rX", 12, "X"},
  };
  ScratchDir dir;
  for (const IntegerCase& c : cases) {
    write_file(dir.file("in"), c.bytes);
    for (std::size_t capacity : capacities) {
      SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(capacity) + ": " + visible(c.bytes));
      TextFile file = open_with_capacity(dir.file("in"), capacity);
      if (!c.value) {
        EXPECT_THROW(read_integer(file), Failure);
        continue;
      }
      EXPECT_EQ(read_integer(file), *c.value);
      // at_end comes first, as read_line throws at the end of data. It puts back the byte it took,
      // so the line is still read from its start.
      EXPECT_EQ(at_end(file) ? std::string("<end>") : read_line(file), c.next_line);
    }
  }
}

TEST(WriteLine, WritesBytesAndCrLfOnly) {
  ScratchDir dir;
  const std::string path = dir.file("out");
  write_file(path, std::string(200, 'z'));  // longer than what follows
  TextFile file = open_for_writing(path);
  write_line(file, "");
  write_text(file, "a\x1A\xC9");
  write_line(file, "b");
  write_line(file, "");
  // The new content takes the place of the old at this call, so the file can be compared only
  // after it.
  close_file(file);
  EXPECT_TRUE(same_bytes("\r\na\x1A\xC9" "b\r\n\r\n", read_file(path)));
}

TEST(WriteLine, LongTextsPassThroughTheBuffer) {
  ScratchDir dir;
  const std::string path = dir.file("out");
  // Fills the buffer three times, each time flushed by write_text, and leaves 17 bytes waiting;
  // the last line makes them 22, which close_file writes out.
  const std::string big(3 * text_file_buffer_size + 17, 'q');
  TextFile file = open_for_writing(path);
  write_text(file, big);
  write_line(file, "end");
  close_file(file);
  EXPECT_TRUE(same_bytes(big + "end\r\n", read_file(path)));
}

TEST(OpenForWriting, EmptiesTheFileEvenWhenNothingIsWritten) {
  ScratchDir dir;
  const std::string path = dir.file("out");
  write_file(path, "old content");
  TextFile file = open_for_writing(path);
  // No bytes are waiting, yet the commit still puts the empty new content in place of the old.
  close_file(file);
  EXPECT_EQ(read_file(path), "");
}

TEST(OpenForWriting, UnopenablePathsFail) {
  ScratchDir dir;
  for (const std::string& path : {std::string(), dir.file("missing/out"), dir.path}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(open_for_writing(path), Failure);
  }
}

TEST(WriteText, FullDiskFailsAndClosesTheFile) {
  // On Linux every write to this device fails with ENOSPC, as on a full disk.
  TextFile file = open_for_writing("/dev/full");
  // Shorter than the buffer, so nothing is written yet and the error shows only in the flush of
  // close_file.
  write_text(file, "fits in the buffer");
  EXPECT_THROW(close_file(file), Failure);
  // flush gives the handle away to the abandoned replacement before it throws, so the destructor
  // returns at once and neither writes nor closes again.
  EXPECT_EQ(file.handle, -1);
}

TEST(OpenForWriting, AnAbandonedFileLeavesTheTargetAlone) {
  ScratchDir dir;
  write_file(dir.file("screen"), "yesterday");
  {
    TextFile file = open_for_writing(dir.file("screen"));
    write_text(file, "half a scr");
  }
  EXPECT_EQ(read_file(dir.file("screen")), "yesterday");
  EXPECT_EQ(testing::names_in(dir.path), std::vector<std::string>{"screen"});
}

}  // namespace
}  // namespace quoxel
