// SPDX-License-Identifier: MIT
// The search at the heart of the line reader: the next byte that a line
// read must look at by itself. Everything else is copied or skipped in runs.
#pragma once

namespace quoxel {

// True for NUL, LF, CR and Ctrl-Z.
constexpr bool is_special_byte(unsigned char b) { return b == 0x00 || b == 0x0A || b == 0x0D || b == 0x1A; }

// The first special byte in [from, to), or to when there is none. Searches
// 16 bytes at a time where the processor allows.
const unsigned char* find_special_byte(const unsigned char* from, const unsigned char* to);

}  // namespace quoxel
