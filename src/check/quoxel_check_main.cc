// SPDX-License-Identifier: MIT
// quoxel-check: finds the faults in a board's files before a caller does.
#include "check/check_command.h"

int main(int argc, char** argv) { return quoxel::run_check_command(argc, argv); }
