// quoxel: draws one quote from quoxel.dat and writes the board's MONO and
// ANSI screens as quoxel.cfg names them. Takes no arguments.
#include "run/run_sequence.h"

int main() { return quoxel::run_quoxel(); }
