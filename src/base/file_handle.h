// SPDX-License-Identifier: MIT
// Plain file handles, one source per platform (file_handle_posix.cc): the
// reader and writer of every program read, write and sync through these.
// Handles are those of the C runtime.
#pragma once

#include <cstddef>
#include <string>

namespace quoxel {

// Opens an existing file for reading. Throws Failure naming path when it
// cannot.
int open_read_handle(const std::string& path);

// The same for a reader that must end on any input: what is not a plain
// file on a disk (a FIFO, which may have no writer or no end; a device; a
// folder) is refused without a wait, Failure naming path and what it is.
int open_regular_read_handle(const std::string& path);

// Reads up to capacity bytes into buffer, retrying when interrupted; 0 at
// the end. Throws Failure naming path on a read error.
std::size_t read_handle(int handle, unsigned char* buffer, std::size_t capacity, const std::string& path);

// Writes all size bytes: 0, or the number of the error that stopped it (a
// write that takes nothing is a full disk).
int write_handle(int handle, const unsigned char* bytes, std::size_t size);

// Syncs what was written to the disk: 0, or the error's number. A device or
// a FIFO has nothing to sync, and gives 0.
int sync_handle(int handle);

void close_handle(int handle);

}  // namespace quoxel
