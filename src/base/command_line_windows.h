// SPDX-License-Identifier: MIT
// The command line of a Windows program: its words come as UTF-16 (wmain)
// and reach the command as UTF-8, so that a name with é is found.
#pragma once

namespace quoxel {

// Runs command with argv's words in UTF-8 and gives its exit status; 2,
// with "program: argument N is not valid UTF-16" on standard error, when a
// word cannot be converted.
int run_with_utf8_arguments(int argc, wchar_t** argv, const char* program, int (*command)(int argc, char** argv));

}  // namespace quoxel
