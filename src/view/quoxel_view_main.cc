// SPDX-License-Identifier: MIT
// quoxel-view: a screen file seen as a caller would see it.
#include "view/view_command.h"

int main(int argc, char** argv) { return quoxel::run_view_command(argc, argv); }
