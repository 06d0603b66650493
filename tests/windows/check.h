/* Checks for the Windows test programs: each failed check is printed with
 * its line, and the program ends with a count and a matching exit status.
 * Also the file helpers they share. */
#ifndef CORVANE_WINDOWS_CHECK_H
#define CORVANE_WINDOWS_CHECK_H

#include <stdio.h>
#include <string.h>

static int checks_passed;
static int checks_failed;

#define CHECK(cond)                                                   \
  do {                                                                \
    if (cond) {                                                       \
      ++checks_passed;                                                \
    } else {                                                          \
      ++checks_failed;                                                \
      printf("%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      fflush(stdout);                                                 \
    }                                                                 \
  } while (0)

#define CHECK_EQ(actual, expected)                                                                 \
  do {                                                                                             \
    long long a_ = (long long)(actual), e_ = (long long)(expected);                                \
    if (a_ == e_) {                                                                                \
      ++checks_passed;                                                                             \
    } else {                                                                                       \
      ++checks_failed;                                                                             \
      printf("%s:%d: check failed: %s == %s (%lld, expected %lld)\n", __FILE__, __LINE__, #actual, \
             #expected, a_, e_);                                                                   \
      fflush(stdout);                                                                              \
    }                                                                                              \
  } while (0)

/* The bytes of a file, at most `capacity`; -1 when it cannot be read. */
static inline long ReadWhole(const char* path, unsigned char* buffer, long capacity) {
  FILE* f = fopen(path, "rb");
  if (!f) return -1;
  const long n = (long)fread(buffer, 1, (size_t)capacity, f);
  fclose(f);
  return n;
}

/* Whether the `n` bytes of `part` occur in the `size` bytes of `data`. */
static inline int Contains(const unsigned char* data, long size, const unsigned char* part,
                           long n) {
  for (long i = 0; i + n <= size; ++i) {
    if (memcmp(data + i, part, (size_t)n) == 0) return 1;
  }
  return 0;
}

/* Ends the program with the count of checks. */
static int CheckSummary(const char* program) {
  printf("%s: %d passed, %d failed\n", program, checks_passed, checks_failed);
  return checks_failed == 0 && checks_passed > 0 ? 0 : 1;
}

#endif
