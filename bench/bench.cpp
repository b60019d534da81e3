// SPDX-License-Identifier: GPL-3.0-or-later
// bench.cpp - searches the bench positions to a fixed depth and prints the
// total node count, the search's behaviour signature, and the speed.
//
// Usage: bench [depth]   (default 5)
#include <cstdio>
#include <cstdlib>

#include "Bench.h"

int main(int argc, char** argv)
{
    const int depth = argc > 1 ? std::atoi(argv[1]) : BENCH_DEFAULT_DEPTH;
    BenchResult r;
    if (!RunBench(depth, &r))
        return 1;
    std::printf("Depth: %d\nTotal time (ms): %u\nNodes searched: %llu\nNodes/second: %llu\n", depth, r.ms,
                static_cast<unsigned long long>(r.nodes), static_cast<unsigned long long>(BenchSpeed(r)));
    return 0;
}
