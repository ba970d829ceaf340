// SPDX-License-Identifier: MIT
#include "input/line_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quoxel {

// Compares blocks of 16 bytes with the four special values where SSE2 is there, then walks the
// fewer than 16 bytes left one by one; without SSE2 the walk does it all.
const unsigned char* find_special_byte(const unsigned char* from, const unsigned char* to) {
  const unsigned char* p = from;
#if defined(__SSE2__)
  const __m128i nul = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8(0x0A);
  const __m128i cr = _mm_set1_epi8(0x0D);
  const __m128i ctrl_z = _mm_set1_epi8(0x1A);
  for (; to - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, nul), _mm_cmpeq_epi8(block, lf)),
                                      _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, ctrl_z)));
    const int mask = _mm_movemask_epi8(hits);
    // Bit i stands for byte i, so the lowest set bit is the first hit: LF at 5 and CR at 9 give
    // 0x220, and the count is 5.
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < to && !is_special_byte(*p)) ++p;
  return p;
}

}  // namespace quoxel
