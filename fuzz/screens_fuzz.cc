// SPDX-License-Identifier: MIT
// A configuration and a quote file, both arbitrary, through to the screen
// bytes: no crash, and both screens have the lengths their layouts fix.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/config.h"
#include "base/failure.h"
#include "input/quote_pick.h"
#include "memory_file.h"
#include "screens/ansi_screen.h"
#include "screens/mono_screen.h"
#include "screens/screen_content.h"

namespace {

// The screens go to a folder of this process's own, never to the paths the
// configuration names.
const std::string& scratch_folder() {
  // Made at the first input and then kept, so every later input writes to the same two paths.
  static const std::string folder = [] {
    std::string pattern = "/tmp/quoxel-fuzz-XXXXXX";
    // mkdtemp writes the name it chose over the X's, so it needs the string's own writable bytes,
    // and pattern then holds the real folder.
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

// Called once both writers have returned, so a screen that is not there is a finding too.
std::size_t size_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) std::abort();
  return static_cast<std::size_t>(info.st_size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The first two bytes give the length, low byte first, held to what is left: 0x10 0x01 asks for
  // 272, but an input of 100 bytes gives 97 and an empty quote file.
  const std::size_t config_size = std::min<std::size_t>((data[0] | data[1] << 8), size - 3);
  const std::string_view config_bytes(reinterpret_cast<const char*>(data) + 3, config_size);
  const std::string_view quote_bytes(reinterpret_cast<const char*>(data) + 3 + config_size,
                                     size - 3 - config_size);
  const quoxel::testing::MemoryFile config_file(config_bytes);
  const quoxel::testing::MemoryFile quote_file(quote_bytes);
  const std::string mono = scratch_folder() + "/mono";
  const std::string ansi = scratch_folder() + "/ansi";
  try {
    const quoxel::Config config = quoxel::read_config(config_file.path);
    // The date is fixed and the other seed comes from the input, not from a clock, so that a
    // finding can be run again.
    quoxel::RandomGenerator generator = quoxel::seed_generator({1999, 9, 30}, data[2]);
    const quoxel::QuotePick pick = quoxel::pick_quote(config.quote_count, generator, quote_file.path);
    quoxel::ScreenContent content;
    quoxel::set_board_name(content, config.board_name);
    content.quote_line1 = pick.line1;
    content.quote_line2 = pick.line2;
    content.date_line = "September 30, 1999";
    quoxel::write_mono_screen(mono, content);
    quoxel::write_ansi_screen(ansi, content);
    // The date line has 18 characters, so this is 686 bytes whatever the length of the quote.
    if (size_of(mono) != 668 + content.date_line.size()) std::abort();
    // The name counted is the one set_board_name stored, not the one in the configuration: 8
    // characters give 777 + 8 + 18 = 803.
    if (size_of(ansi) != 777 + content.board_name.size() + content.date_line.size()) std::abort();
  } catch (const quoxel::Failure&) {
  }
  return 0;
}
