// SPDX-License-Identifier: MIT
// quoxel: draws one quote from quoxel.dat and writes the board's MONO and
// ANSI screens as quoxel.cfg names them. Takes no arguments but -h (--help)
// and -V (--version).
#include "run/run_sequence.h"

int main(int argc, char** argv) { return quoxel::run_quoxel_command(argc, argv); }
