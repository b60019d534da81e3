// SPDX-License-Identifier: GPL-3.0-or-later
// Bench.h - the bench: a fixed set of positions, each searched to a fixed
// depth from an empty hash table, history and killers. The total node count
// is the search's behaviour signature: it changes only when the search
// decides differently, and is the same on every run and every build.
#pragma once

#include <cstdint>

constexpr int BENCH_DEFAULT_DEPTH = 5;

struct BenchResult {
    uint64_t nodes;  // nodes of all the positions
    uint32_t ms;     // milliseconds the searches took
};

// Searches every bench position to depth, printing a line per position
// (number, best move, score, nodes). Uses its own 16 MB hash table, freed at
// the end. False when the table cannot be had or a position is rejected.
bool RunBench(int depth, BenchResult* result);
// Nodes per second of a result.
uint64_t BenchSpeed(const BenchResult& result);
