// Programming errors (a missing context, an unopened device) stop the program
// in every build, naming the argument and the module.
#pragma once

#include <cstdio>
#include <cstdlib>

#define MF_ASSERT(cond, name, module)                                              \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "assertion failed: %s in %s (%s:%d)\n", name, module,   \
                   __FILE__, __LINE__);                                            \
      std::abort();                                                                \
    }                                                                              \
  } while (0)
