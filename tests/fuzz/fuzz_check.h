// What the fuzzers share: a check that stops the run as a finding when a decoder's
// answer breaks its own promises (not only when it crashes).
#pragma once

#include <cstdio>
#include <cstdlib>

// Printed and aborted, so that libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)
