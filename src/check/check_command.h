// SPDX-License-Identifier: MIT
// quoxel-check: reads a board's quoxel.cfg and quoxel.dat with the
// program's own reader and reports what would go wrong on some day.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/board_check.h"
#include "input/config.h"
#include "input/quote_pick.h"

namespace quoxel {

// The most bytes read of a quote file that is not a regular file (a FIFO, a
// device), which may have no end. A regular file is read to its end, in
// bounded memory: lines by the reader's own bounds, findings by
// max_quote_findings.
inline constexpr std::uint64_t check_stream_limit = 16 * 1024 * 1024;

// The most findings check_board gives: two of the configuration's values,
// two for each screen path, those of the quote file and one for a quote
// file cut at check_stream_limit.
inline constexpr std::size_t max_board_findings = 2 + 2 * 2 + max_quote_findings + 1;

// The findings for the board whose files are at config_path and quote_path,
// in the order of the files and their lines, notes among them; screen paths
// are judged from the current folder, which is the board's. At most a few
// dozen, whatever the files. Throws Failure when the configuration cannot
// be read (with a hint when its lines end in LF alone) or the quote file
// cannot be opened.
std::vector<Finding> check_board(const std::string& config_path = config_file_name,
                                 const std::string& quote_path = quote_file_name, int code_page = 437);

// The whole command. Exit status: 0 no findings (notes aside), 1 findings,
// 2 the input could not be read, the output could not be written, or the
// arguments are wrong.
int run_check_command(int argc, char** argv);

}  // namespace quoxel
