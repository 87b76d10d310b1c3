// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Shared by the fuzz targets: a fault is a crash, a sanitizer report, or a
// broken property, which aborts with a message so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                             \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "fuzz property broken: %s (%s:%d)\n", what, __FILE__, \
                   __LINE__);                                                   \
      std::abort();                                                             \
    }                                                                           \
  } while (0)
