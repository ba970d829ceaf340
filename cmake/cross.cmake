# SPDX-License-Identifier: MIT
# Cross builds with Debian's cross compilers and multiarch libraries, run
# under qemu-user. Included by the toolchain file of each architecture, which
# sets quoxel_cross_triplet, quoxel_cross_processor and quoxel_cross_qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${quoxel_cross_processor})
set(CMAKE_C_COMPILER ${quoxel_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${quoxel_cross_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${quoxel_cross_triplet})
# The emulated programs run on the architecture's multiarch libc, libstdc++
# and loader (/lib/<triplet>, installed with the test libraries). Not on the
# cross compiler's own copies (qemu -L /usr/<triplet>): that loader is of
# another Debian revision than the multiarch libc it would then load, and
# the first program aborts ("stack smashing detected").
set(CMAKE_CROSSCOMPILING_EMULATOR ${quoxel_cross_qemu})
# Multiarch libraries and their CMake and pkg-config files live under
# /usr/lib/<triplet>; the host's must not be taken for them.
set(CMAKE_FIND_ROOT_PATH /usr/${quoxel_cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${quoxel_cross_triplet}/pkgconfig:/usr/share/pkgconfig)
