// SPDX-License-Identifier: GPL-3.0-or-later
// evalbench - static evaluations per second over a fixed set of middlegame
// positions, full window, once with the pawn structure looked up at every
// call (dirty) and once reusing it (clean).
//
//   evalbench [evaluations per mode, default 2000000]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Eval.h"
#include "FEN.h"
#include "Think.h"

namespace {

const char* const kPositions[] = {
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
    "r1bqkb1r/pp3ppp/2nppn2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 2 11",
    "2rr2k1/pp2bppp/2n1pn2/q7/3P4/P1N1BN2/1P2QPPP/2RR2K1 w - - 5 17",
    "r3k2r/pbpnqppp/1p1ppn2/8/2PP4/2NBPN2/PPQ2PPP/R3K2R b KQkq - 3 9",
    "r1b2rk1/ppq1bppp/2n1pn2/3p4/2PP4/P1N1PN2/1PQ2PPP/R1B1KB1R w KQ - 1 9",
    "3r1rk1/p1q2ppp/1pn1p3/2b1P3/2P2B2/P1N2N2/1P3PPP/R2Q1RK1 b - - 2 15",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};
constexpr int kCount = sizeof kPositions / sizeof kPositions[0];

struct Loaded {
    BOARD board;
    uint8_t side;
};

Loaded positions[kCount];
EVALSTATE evalState;

// Runs evaluations, looking up the pawn structure at every call or only once per
// position, and returns the seconds taken; sum receives the scores' total.
double Run(long evaluations, bool dirty, long* sum)
{
    const long perPosition = evaluations / kCount;
    long total = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCount; i++) {
        const Loaded& p = positions[i];
        evalState.pawnsDirty = 1;
        for (long n = 0; n < perPosition; n++) {
            if (dirty)
                evalState.pawnsDirty = 1;
            total += Evaluate(&evalState, p.board, p.side, -32768, 32768);
        }
    }
    auto end = std::chrono::steady_clock::now();
    *sum = total;
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    long evaluations = argc > 1 ? std::atol(argv[1]) : 2000000;
    if (evaluations < kCount)
        evaluations = kCount;
    for (int i = 0; i < kCount; i++) {
        Loaded& p = positions[i];
        p.side = WHITE;
        if (ForsytheToBoard(kPositions[i], p.board, &p.side, nullptr) != 0) {
            std::printf("bad position %s\n", kPositions[i]);
            return 1;
        }
        evalState.pawnsDirty = 1;
        std::printf("%+5d  %s\n", Evaluate(&evalState, p.board, p.side, -32768, 32768), kPositions[i]);
    }
    for (int mode = 0; mode < 2; mode++) {
        bool dirty = mode == 0;
        long sum = 0;
        long done = evaluations / kCount * kCount;
        double seconds = Run(evaluations, dirty, &sum);
        std::printf("pawn table %-5s: %ld evaluations in %.3f s = %.0f evaluations/s (%.1f ns each, checksum %ld)\n",
                    dirty ? "dirty" : "clean", done, seconds, done / seconds, seconds * 1e9 / done, sum);
    }
    return 0;
}
