# SPDX-License-Identifier: MIT
# Debian arm64: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
set(quoxel_cross_triplet aarch64-linux-gnu)
set(quoxel_cross_processor aarch64)
set(quoxel_cross_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
