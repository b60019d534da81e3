// SPDX-License-Identifier: GPL-3.0-or-later
// perftbench - leaf nodes per second of perft on the start position (depth 6)
// and the castling-rich middlegame position (depth 5). Run the release build:
//   build/release/perftbench
// The rate is taken over the process's CPU time, so that other programs on a
// busy machine disturb it less; the wall-clock time is printed beside it.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "FEN.h"
#include "Hash.h"
#include "MoveGen.h"
#include "Think.h"

struct BenchCase {
    const char* name;
    const char* fen;
    int depth;
    int64_t leaves;
};

static const BenchCase kCases[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690},
};

int main()
{
    int failures = 0;
    int64_t allLeaves = 0;
    double allSeconds = 0;
    for (const BenchCase& c : kCases) {
        BOARD board;
        uint8_t side = WHITE;
        if (ForsytheToBoard(c.fen, board, &side, nullptr) != 0)
            return 1;
        SetBoardSignature(board, GetSignature(board, side));
        board[CHECK_FLAG] = static_cast<uint8_t>(KingInDanger(board, side));
        auto start = std::chrono::steady_clock::now();
        std::clock_t cpuStart = std::clock();
        int64_t leaves = doPerft(board, side, c.depth);
        double seconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        printf("%-9s depth %d: %lld leaves in %.2f s CPU (%.2f s wall) = %.1f M leaves/s%s\n", c.name, c.depth,
               static_cast<long long>(leaves), seconds, wall, leaves / seconds / 1e6,
               leaves == c.leaves ? "" : "  WRONG COUNT");
        failures += leaves != c.leaves;
        allLeaves += leaves;
        allSeconds += seconds;
    }
    printf("total: %.1f M leaves/s\n", allLeaves / allSeconds / 1e6);
    return failures ? 1 : 0;
}
