// SPDX-License-Identifier: MIT
#include "input/line_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "input/text.h"

#if defined(__x86_64__)
#include <immintrin.h>
// glibc's feature header is C that g++ accepts and clang++ does not.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define QUOXEL_LIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif
#endif

namespace quoxel {
namespace {

constexpr unsigned char cr = 0x0D;
constexpr unsigned char lf = 0x0A;

// Keys are at most "-32767:"; longer ones are left to the line reader.
constexpr std::size_t max_key_bytes = 8;

// Where the bytes that matter stand among 64 bytes: bit i for byte i.
struct BlockMasks {
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
  std::uint64_t nul_or_ctrl_z = 0;
  std::uint64_t tail = 0;  // the key's last byte, or a space
};

// Eight bytes as one little-endian word, whatever the machine's byte order:
// the key word below is built that way too.
inline std::uint64_t load_le64(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The key as one little-endian word, for a compare without branches.
struct KeyWord {
  std::size_t size = 0;
  std::uint64_t word = 0;
  std::uint64_t mask = 0;
};

KeyWord make_key_word(std::string_view key) {
  KeyWord k{key.size(), 0, 0};
  for (std::size_t i = 0; i < key.size() && i < 8; ++i) {
    k.word |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (8 * i);
    k.mask |= std::uint64_t{0xFF} << (8 * i);
  }
  return k;
}

#if defined(__x86_64__)
// Everything up to the matching end is compiled for AVX2, and is only
// called when the processor has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt,lzcnt,bmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt,lzcnt,bmi")
#endif
namespace avx2 {

inline std::uint64_t equal_mask(__m256i low, __m256i high, unsigned char wanted) {
  const __m256i w = _mm256_set1_epi8(static_cast<char>(wanted));
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, w)))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, w))))
             << 32;
}

inline BlockMasks block_masks(const unsigned char* p, unsigned char tail) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  BlockMasks m;
  m.cr = equal_mask(low, high, cr);
  m.lf = equal_mask(low, high, lf);
  m.nul_or_ctrl_z = equal_mask(low, high, 0x00) | equal_mask(low, high, 0x1A);
  m.tail = equal_mask(low, high, tail) | equal_mask(low, high, ' ');
  return m;
}

// Bytes side by side, for the quick look at blocks that hold nothing of
// interest: byte i of a vector is byte i in memory.
using Bytes = unsigned char __attribute__((vector_size(32)));

inline bool none_set(Bytes bytes) {
  const __m256i all = (__m256i)bytes;
  return _mm256_testz_si256(all, all) != 0;
}

// Each byte of when_set where mask is set, of otherwise where it is clear;
// mask is 0xFF or 0 in every byte.
inline Bytes choose(Bytes mask, Bytes when_set, Bytes otherwise) {
  return (Bytes)_mm256_blendv_epi8((__m256i)otherwise, (__m256i)when_set, (__m256i)mask);
}

// A byte's low four bits pick the one of NUL and Ctrl-Z it could be, so one
// lookup and one compare find both; bytes from 0x80 on look up zero.
inline Bytes nul_or_ctrl_z(Bytes bytes) {
  const __m256i candidates =
      _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1A, 0, 0, 0, 0, 0);
  const __m256i all = (__m256i)bytes;
  return (Bytes)_mm256_cmpeq_epi8(_mm256_shuffle_epi8(candidates, all), all);
}

#include "input/line_scan_body.inc"

}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Every processor with AVX2 and BMI1 has LZCNT too. The C library has
// asked the processor already; the compiler's own check would ask again at
// every start, and each question is slow in a virtual machine.
#if defined(QUOXEL_LIBC_CPU_FEATURES)
const bool has_avx2 = CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(BMI1);
#else
const bool has_avx2 =
    __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
#endif
#endif

namespace portable {

inline BlockMasks block_masks(const unsigned char* p, unsigned char tail) {
  BlockMasks m;
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (p[i] == cr) m.cr |= bit;
    if (p[i] == lf) m.lf |= bit;
    if (p[i] == 0x00 || p[i] == 0x1A) m.nul_or_ctrl_z |= bit;
    if (p[i] == tail || p[i] == ' ') m.tail |= bit;
  }
  return m;
}

// Sixteen bytes, the width of every machine's baseline vectors (SSE2, NEON,
// the z vector facility); where there are none, the compiler splits them.
using Bytes = unsigned char __attribute__((vector_size(16)));

inline bool none_set(Bytes bytes) {
  std::uint64_t words[2];
  std::memcpy(words, &bytes, sizeof words);
  return (words[0] | words[1]) == 0;
}

// Each byte of when_set where mask is set, of otherwise where it is clear;
// mask is 0xFF or 0 in every byte.
inline Bytes choose(Bytes mask, Bytes when_set, Bytes otherwise) { return (mask & when_set) | (~mask & otherwise); }

inline Bytes nul_or_ctrl_z(Bytes bytes) {
  return (Bytes)(bytes == (Bytes{} + 0x00)) | (Bytes)(bytes == (Bytes{} + 0x1A));
}

#include "input/line_scan_body.inc"

}  // namespace portable

bool portable_forced = false;

}  // namespace

void force_portable_line_scan(bool on) { portable_forced = on; }

LineScan scan_for_key_line(const unsigned char* buffer, std::size_t from, std::size_t count, std::string_view key) {
#if defined(__x86_64__)
  if (has_avx2 && !portable_forced) return avx2::scan(buffer, from, count, key);
#endif
  return portable::scan(buffer, from, count, key);
}

LineScan scan_for_key_line_portable(const unsigned char* buffer, std::size_t from, std::size_t count,
                                    std::string_view key) {
  return portable::scan(buffer, from, count, key);
}

}  // namespace quoxel
