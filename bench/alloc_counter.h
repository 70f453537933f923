// Counts heap allocations while counting is on, so that a benchmark can show that a
// per-frame path allocates nothing. The global operator new lives in alloc_counter.cpp.
#pragma once

#include <atomic>

namespace bench {

extern std::atomic<bool> g_counting;
extern std::atomic<long> g_allocations;

}  // namespace bench
