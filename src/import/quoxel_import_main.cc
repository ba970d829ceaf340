// SPDX-License-Identifier: MIT
// quoxel-import: a board's sayings from fortune files and everyday text.
#include "import/import_command.h"

int main(int argc, char** argv) { return quoxel::run_import_command(argc, argv); }
