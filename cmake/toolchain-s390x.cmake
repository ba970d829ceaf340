# SPDX-License-Identifier: MIT
# Debian s390x: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x.cmake
set(quoxel_cross_triplet s390x-linux-gnu)
set(quoxel_cross_processor s390x)
set(quoxel_cross_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
