// SPDX-License-Identifier: MIT
// Throughput of the line reader and of the quote scan, in bytes per second,
// over files held in memory.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "base/failure.h"
#include "input/line_scan.h"
#include "input/text_file.h"
#include "memory_file.h"

namespace {

// Numbered entries of two short quote lines, CR LF, about size bytes.
std::string quote_file(std::size_t size, std::size_t shortest, std::size_t longest) {
  // The fixed seed gives the same bytes on every run, so that the figures of two runs can be
  // compared.
  std::mt19937 pick(1995);
  std::string text;
  // The size is tested only between entries, so the text ends with a whole entry and may pass size
  // by up to one of them.
  for (int n = 1; text.size() < size; ++n) {
    // Numbers start at 2 (n = 1), reach 32767 at n = 32766 and go on with 1. None has a minus
    // sign, so the key -12345: is never met.
    text += std::to_string(n % 32767 + 1) + ":\r\n";
    for (int line = 0; line < 2; ++line) {
      // Both ends are included: 10 and 40 give 10 + pick() % 31, so 10 to 40 characters before the
      // CR LF.
      const std::size_t length = shortest + pick() % (longest - shortest + 1);
      // Words of six letters; no line ends in a space.
      for (std::size_t i = 0; i < length; ++i) {
        // Spaces fall at offsets 6, 13, 20 and so on. With length 14, offset 13 is the last, and
        // the second test makes it a letter.
        text += static_cast<char>(i % 7 == 6 && i + 1 < length ? ' ' : 'a' + pick() % 26);
      }
      text += "\r\n";
    }
  }
  return text;
}

// The memory file is made before the loop and so is not timed; the open is timed, once for each
// iteration.
void read_every_line(benchmark::State& state, const std::string& bytes) {
  const quoxel::testing::MemoryFile memory(bytes);
  for (auto _ : state) {
    quoxel::TextFile file = quoxel::open_for_reading(memory.path);
    std::size_t lines = 0;
    while (!quoxel::at_end(file)) {
      // Without DoNotOptimize the compiler could drop work whose result nobody reads.
      benchmark::DoNotOptimize(quoxel::read_line(file));
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Looks for a key that quote_file cannot make, so the search has to pass the whole file and the
// full byte count is right.
void scan_for_missing_key(benchmark::State& state, const std::string& bytes) {
  const quoxel::testing::MemoryFile memory(bytes);
  for (auto _ : state) {
    quoxel::TextFile file = quoxel::open_for_reading(memory.path);
    benchmark::DoNotOptimize(quoxel::skip_to_trimmed_line(file, "-12345:"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Built at the first call and kept, so a benchmark left out by a filter costs nothing and repeated
// calls share one text.
const std::string& short_lines() {
  static const std::string bytes = quote_file(64 << 20, 10, 40);
  return bytes;
}

const std::string& long_lines() {
  static const std::string bytes = quote_file(64 << 20, 1000, 30000);
  return bytes;
}

// The block scan alone over one read buffer that stays in the cache: what the
// scan costs apart from getting the bytes.
void scan_one_buffer(benchmark::State& state, bool portable) {
  std::string bytes = short_lines().substr(0, quoxel::text_file_buffer_size);
  // Taken before the padding, which neither the scan's end nor the bytes reported may include.
  const std::size_t count = bytes.size();
  bytes.append(quoxel::line_scan_overread, '\0');
  // Must come after the append, which may move the string's bytes.
  const auto* buffer = reinterpret_cast<const unsigned char*>(bytes.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(portable ? quoxel::scan_for_key_line_portable(buffer, 0, count, "-12345:")
                                      : quoxel::scan_for_key_line(buffer, 0, count, "-12345:"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void BM_ReadLineShortLines(benchmark::State& state) { read_every_line(state, short_lines()); }
void BM_ReadLineLongLines(benchmark::State& state) { read_every_line(state, long_lines()); }
void BM_QuoteScanShortLines(benchmark::State& state) { scan_for_missing_key(state, short_lines()); }
void BM_QuoteScanLongLines(benchmark::State& state) { scan_for_missing_key(state, long_lines()); }

void BM_BlockScanInCache(benchmark::State& state) { scan_one_buffer(state, false); }
void BM_BlockScanInCachePortable(benchmark::State& state) { scan_one_buffer(state, true); }

BENCHMARK(BM_ReadLineShortLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLineLongLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuoteScanShortLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuoteScanLongLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockScanInCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockScanInCachePortable)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
