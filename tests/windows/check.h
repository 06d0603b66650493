/* Checks for the Windows test programs: each failed check is printed with
 * its line, and the program ends with a count and a matching exit status. */
#ifndef CORVANE_WINDOWS_CHECK_H
#define CORVANE_WINDOWS_CHECK_H

#include <stdio.h>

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

/* Ends the program with the count of checks. */
static int CheckSummary(const char* program) {
  printf("%s: %d passed, %d failed\n", program, checks_passed, checks_failed);
  return checks_failed == 0 && checks_passed > 0 ? 0 : 1;
}

#endif
