// SPDX-License-Identifier: MIT
// Times two commands in pairs, one right after the other, so that both meet
// the same state of a shared machine, and prints the median time of each,
// the median of the ratios B/A pair by pair, and B's largest peak memory.
//   paired_runs RUNS WARMUP PREPARE -- A words -- B words
// PREPARE is a shell command run before every timed run ("" for none), for
// example one that drops the page cache. Commands run in the current folder
// with their output thrown away.
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Runs words with its output to /dev/null; the wall time in seconds, and
// its peak memory in KiB through rss.
static double run(char** words, long* rss) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const double start = now();
  if (posix_spawnp(&pid, words[0], &actions, NULL, words, environ) != 0) {
    perror(words[0]);
    exit(2);
  }
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) exit(2);
  const double took = now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    fprintf(stderr, "%s: failed\n", words[0]);
    exit(2);
  }
  if (rss) *rss = usage.ru_maxrss;
  return took;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* values, int count) {
  qsort(values, (size_t)count, sizeof *values, by_value);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

static void prepare(const char* command) {
  if (command[0] != '\0' && system(command) != 0) {
    fprintf(stderr, "prepare failed: %s\n", command);
    exit(2);
  }
}

int main(int argc, char** argv) {
  if (argc < 7 || strcmp(argv[4], "--") != 0) {
    fprintf(stderr, "usage: paired_runs RUNS WARMUP PREPARE -- A words -- B words\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  const int warmup = atoi(argv[2]);
  const char* prep = argv[3];
  char** a = argv + 5;
  char** b = NULL;
  for (int i = 5; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      argv[i] = NULL;
      b = argv + i + 1;
      break;
    }
  }
  if (b == NULL || b[0] == NULL || runs < 1) return 2;
  double* ta = calloc((size_t)runs, sizeof *ta);
  double* tb = calloc((size_t)runs, sizeof *tb);
  double* ratio = calloc((size_t)runs, sizeof *ratio);
  long peak = 0;
  for (int i = 0; i < warmup; ++i) {
    run(a, NULL);
    run(b, NULL);
  }
  for (int i = 0; i < runs; ++i) {
    long rss = 0;
    // Which goes first alternates, so that neither always follows the other.
    if (i % 2 == 0) {
      prepare(prep);
      ta[i] = run(a, NULL);
      prepare(prep);
      tb[i] = run(b, &rss);
    } else {
      prepare(prep);
      tb[i] = run(b, &rss);
      prepare(prep);
      ta[i] = run(a, NULL);
    }
    ratio[i] = tb[i] / ta[i];
    if (rss > peak) peak = rss;
  }
  printf("%.6f %.6f %.4f %ld\n", median(ta, runs), median(tb, runs), median(ratio, runs), peak);
  return 0;
}
