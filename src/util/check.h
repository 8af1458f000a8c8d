// Consistency checks that guard against programming errors: they name the failed condition
// and the module, then end the program.
#pragma once

#include <cstdio>
#include <cstdlib>

#define ZEM_CHECK(cond, text, module)                                                      \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "Check failed: %s (%s)\n", text, module);                 \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)
