// SPDX-License-Identifier: MIT
// The real binary run again and again on a large quote file that is cut
// short and regrown meanwhile, as a sysop rewriting it would: a run either
// draws its quote or ends in the trap saying the file was cut short, and in
// both cases the screens are whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <iostream>
#include <stop_token>
#include <thread>

#include "expected_screens.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::write_file;

// Runs in CI, fewer where every run goes through an emulator;
// QUOXEL_CUT_RUNS asks for more by hand.
constexpr int usual_runs = 300;
constexpr int emulated_runs = 60;

std::string large_quote_file(std::size_t size) {
  std::string quotes = "1:\r\nSlow water\r\nstill fills the well.\r\n";
  std::mt19937 pick(1995);
  for (int n = 2; quotes.size() < size; ++n) {
    // Lines of many lengths, so that cuts fall everywhere in a line and
    // line ends everywhere in a block.
    quotes += std::to_string(n) + ":\r\n" + std::string(1 + pick() % 70, 'w') + "\r\n" +
              std::string(pick() % 73, 'v') + "\r\n";
  }
  return quotes;
}

// Cuts the file at a random offset and writes the rest back, over and over,
// until told to stop.
void keep_cutting(std::stop_token stop, const std::string& path, const std::string& bytes) {
  const int handle = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(handle, 0);
  std::mt19937_64 pick(437);
  while (!stop.stop_requested()) {
    const std::size_t at = pick() % bytes.size();
    ASSERT_EQ(::ftruncate(handle, static_cast<off_t>(at)), 0);
    // A moment short, as an editor saving the file leaves it.
    std::this_thread::sleep_for(std::chrono::microseconds(pick() % 2000));
    for (std::size_t done = at; done < bytes.size();) {
      const ssize_t put = ::pwrite(handle, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      ASSERT_GT(put, 0);
      done += static_cast<std::size_t>(put);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pick() % 2000));
  }
  ::close(handle);
}

// Files of 25 MB (twelve windows) and of a large board, 3.2 MB (a window
// and a shorter last one).
class EditedQuoteFile : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EditedQuoteFile, EveryRunDrawsOrEndsInTheTrapWithTheCutShortReason) {
  int runs = std::string(QUOXEL_TEST_EMULATOR).empty() ? usual_runs : emulated_runs;
  if (const char* asked = std::getenv("QUOXEL_CUT_RUNS")) runs = std::atoi(asked);
  ScratchDir dir;
  const std::string quotes = large_quote_file(GetParam());
  write_file(dir.file("quoxel.cfg"), "Cedar Hollow Exchange\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n1\r\n");
  write_file(dir.file("quoxel.dat"), quotes);
  const std::string mono = testing::expected_mono_screen(testing::cedar_hollow());
  const std::string ansi = testing::expected_ansi_screen(testing::cedar_hollow());
  write_file(dir.file("QUOTES.ASC"), mono);
  write_file(dir.file("QUOTES.ANS"), ansi);
  const std::vector<std::string> names = testing::names_in(dir.path);

  // The day of the example board; the trap's wait runs fast.
  std::vector<std::string> env = testing::frozen_clock_env();
  for (std::string& word : env) {
    if (word.starts_with("LD_PRELOAD=")) word = std::string("LD_PRELOAD=") + QUOXEL_FAULT_SHIM + ":" + QUOXEL_FAKETIME_LIB;
  }
  env.push_back("QUOXEL_FAULT_FAST_CLOCK=1");

  // Stopped and joined however the loop ends.
  std::jthread cutter(keep_cutting, dir.file("quoxel.dat"), std::cref(quotes));
  int drawn = 0;
  int trapped = 0;
  for (int run = 0; run < runs && !::testing::Test::HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const testing::RunResult result = testing::run_program(testing::quoxel_command(), dir.path, env);
    ASSERT_EQ(result.signal, 0) << "ended by signal " << result.signal << "\n" << result.err;
    if (result.exit_status == 0) {
      ++drawn;
    } else {
      ++trapped;
      ASSERT_EQ(result.exit_status, 1) << result.err;
      EXPECT_NE(result.err.find("quoxel: cannot read quoxel.dat: the file was cut short while it was read"),
                std::string::npos)
          << result.err;
    }
    ASSERT_TRUE(testing::same_bytes(mono, read_file(dir.file("QUOTES.ASC"))));
    ASSERT_TRUE(testing::same_bytes(ansi, read_file(dir.file("QUOTES.ANS"))));
    ASSERT_EQ(testing::names_in(dir.path), names);
  }
  cutter.request_stop();
  cutter.join();
  std::cout << runs << " runs: " << drawn << " drew the quote, " << trapped << " ended in the trap\n";
  // The cuts must have met some runs, or nothing was tried.
  EXPECT_GT(trapped, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditedQuoteFile, ::testing::Values(25'000'000, 3'200'000));

}  // namespace
}  // namespace quoxel
