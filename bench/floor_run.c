// SPDX-License-Identifier: MIT
// The floor under a run: exactly the input and output a run does, and
// nothing else. It reads the quote file once through a 128 KiB buffer, then
// replaces two screen files of the given sizes as a run does (an unnamed
// temporary file in the screen's folder, written, synced, linked to a name,
// renamed over the screen), and syncs their folder once after both.
//   floor_run QUOTE_FILE SCREEN SIZE SCREEN SIZE   (screens in one folder)
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static unsigned char buffer[128 * 1024];

static void die(const char* what) {
  perror(what);
  exit(2);
}

static void replace(const char* screen, size_t size) {
  char folder[4096];
  snprintf(folder, sizeof folder, "%s", screen);
  const char* dir = dirname(folder);
  const int handle = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (handle < 0) die("open O_TMPFILE");
  memset(buffer, 'Q', size < sizeof buffer ? size : sizeof buffer);
  for (size_t done = 0; done < size;) {
    const size_t part = size - done < sizeof buffer ? size - done : sizeof buffer;
    const ssize_t put = write(handle, buffer, part);
    if (put <= 0) die("write");
    done += (size_t)put;
  }
  if (fsync(handle) != 0) die("fsync");
  char self[64];
  char name[4200];
  snprintf(self, sizeof self, "/proc/self/fd/%d", handle);
  snprintf(name, sizeof name, "%s/.floor-%d", dir, (int)getpid());
  if (linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0) die("linkat");
  if (rename(name, screen) != 0) die("rename");
  if (close(handle) != 0) die("close");
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: floor_run QUOTE_FILE SCREEN SIZE SCREEN SIZE\n");
    return 2;
  }
  const int quotes = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (quotes < 0) die("open");
  for (;;) {
    const ssize_t got = read(quotes, buffer, sizeof buffer);
    if (got < 0) die("read");
    if (got == 0) break;
  }
  close(quotes);
  replace(argv[2], (size_t)strtoul(argv[3], NULL, 10));
  replace(argv[4], (size_t)strtoul(argv[5], NULL, 10));
  char folder[4096];
  snprintf(folder, sizeof folder, "%s", argv[2]);
  const int dir = open(dirname(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) die("fsync folder");
  close(dir);
  return 0;
}
