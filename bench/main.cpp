// The benchmark program's entry point; every other file in bench/ adds benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
