# SPDX-License-Identifier: MIT
# Debian armhf: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(quoxel_cross_triplet arm-linux-gnueabihf)
set(quoxel_cross_processor armv7l)
set(quoxel_cross_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
