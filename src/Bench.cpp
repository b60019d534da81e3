// SPDX-License-Identifier: GPL-3.0-or-later
// Bench.cpp - the bench positions and their search, shared by the bench
// program and the engine's "bench" command.
#include "Bench.h"

#include <cstdio>

#include "Game.h"
#include "Hash.h"
#include "Log.h"
#include "Platform.h"
#include "Think.h"

// Runs the engine's own search over a fixed list of positions and adds up nodes and milliseconds.
// RunBench first sets the engine's global state, then takes the positions in order: load, clear
// what the last search left, deepen to the asked depth, print a line. It does not put the globals
// back when it returns. BenchSpeed turns the two totals into a rate.
static const char* const kPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r3k2r/2pb1ppp/2pp1q2/p7/1nP1B3/1P2P3/P2N1PPP/R2QK2R w KQkq a6 0 14",
    "4rrk1/2p1b1p1/p1p3q1/4p3/2P2n1p/1P1NR2P/PB3PP1/3R1QK1 b - - 2 24",
    "r3qbrk/6p1/2b2pPp/p3pP1Q/PpPpP2P/3P1B2/2PB3K/R5R1 w - - 16 42",
    "6k1/1R3p2/6p1/2Bp3p/3P2q1/P7/1P2rQ1K/5R2 b - - 4 44",
    "8/8/1p2k1p1/3p3p/1p1P1P1P/1P2PK2/8/8 w - - 3 54",
    "7r/2p3k1/1p1p1qp1/1P1Bp3/p1P2r1P/P7/4R3/Q4RK1 w - - 0 36",
    "r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2NPPP/R1BQ1RK1 b - - 2 10",
    "3r3k/2r4p/1p1b3q/p4P2/P2Pp3/1B2P3/3BQ1RP/6K1 w - - 3 87",
    "2r4r/1p4k1/1Pnp4/3Qb1pq/8/4BpPp/5P2/2RR1BK1 w - - 0 42",
    "4q1bk/6b1/7p/p1p4p/PNPpP2P/KN4P1/3Q4/4R3 b - - 0 37",
    "2q3r1/1r2pk2/pp3pp1/2pP3p/P1Pb1BbP/1P4Q1/R3NPP1/4R1K1 w - - 2 34",
    "1r2r2k/1b4q1/pp5p/2pPp1p1/P3Pn2/1P1B1Q1P/2R3P1/4BR1K b - - 1 37",
    "r3kbbr/pp1n1p1P/3ppnp1/q5N1/1P1pP3/P1N1B3/2P1QP2/R3KB1R b KQkq b3 0 17",
    "8/6pk/2b1Rp2/3r4/1R1B2PP/P5K1/8/2r5 b - - 16 42",
    "1r4k1/4ppb1/2n1b1qp/pB4p1/1n1BP1P1/7P/2PNQPK1/3RN3 w - - 8 29",
    "3r4/ppq1ppkp/4bnp1/2pN4/2P1P3/1P4P1/PQ3PBP/R4K2 b - - 2 20",
    "5rr1/4n2k/4q2P/P1P2n2/3B1p2/4pP2/2N1P3/1RR1K2Q w - - 1 49",
    "q5k1/5ppp/1r3bn1/1B6/P1N2P2/BQ2P1P1/5K1P/8 b - - 2 34",
    "r1bqk2r/pppp1ppp/5n2/4b3/4P3/P1N5/1PP2PPP/R1BQKB1R w KQkq - 0 5",
    "r1bqr1k1/pp1p1ppp/2p5/8/3N1Q2/P2BB3/1PP2PPP/R3K2R b KQ - 0 12",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1",
    "3b4/5kp1/1p1p1p1p/pP1PpP1P/P1P1P3/3KN3/8/8 w - - 0 1",
    "8/8/3P3k/8/1p6/8/1P6/1K3n2 b - - 0 1",
    "8/R7/2q5/8/6k1/8/1P5p/K6R w - - 0 124",
};

// Zeroes *result before anything can fail, so a failed start leaves both totals at 0. The depth is
// taken as given; the bench command narrows it to 1 to 30 before calling.
bool RunBench(int depth, BenchResult* result)
{
    *result = {0, 0};
    // The size counts entries, not bytes: 1,048,576 entries of 16 bytes make the 16 MB.
    dwHashSize = 1u << 20;  // 16 MB
    if (!InitHash())
        return false;
    bLog = 0;
    // No conversation: nothing reads input or prints the thinking, and
    // nothing may disturb the count.
    searchHooks = SEARCHHOOKS{};
    ClearLimits();
    nEngineMode = ENGINE_ANALYZING;
    nEngineCommand = CMD_NONE;
    SetPollingMask(0x7FFFFFFF);
    // The count is that of one thread, whatever the engine was told.
    nSearchThreads = 1;

    // Counted from 1 and raised before loading, so that a rejection names the right position.
    int index = 0;
    for (const char* fen : kPositions) {
        index++;
        // One rejected position ends the whole run. The table is freed here because the return
        // skips the CloseHash at the end, and *result keeps the totals of the positions already
        // searched.
        if (!LoadPosition(fen, false)) {
            std::printf("position %d rejected: %s\n", index, fen);
            CloseHash();
            return false;
        }
        // Entries, history or killers left by the previous position would change move order and
        // cutoffs, and the node count would then depend on the order of the list.
        ClearHash();
        nHashAge = 0;
        SEARCHSTATE* s = MainSearch();
        ClearHistory(s);
        ClearKillers(s, 0);
        // Only the search is timed, not the clearing of the table before it.
        ResetSearch();
        int score = DeepenSearch(0, depth, false, 1);
        // Read before the move is formatted and printed, so that slow output does not count as
        // search time.
        result->ms += GetTickCount() - nThinkStart;
        char text[16];
        MoveToString(text, &s->bestMove, 0);
        std::printf("%2d  %-6s %6d %10u\n", index, text, score, SearchNodes(s));
        result->nodes += SearchNodes(s);
    }
    CloseHash();
    return true;
}

uint64_t BenchSpeed(const BenchResult& result)
{
    // Multiplying first keeps the precision of the integer division: 3,000,000 nodes in 1,500 ms
    // give 2,000,000 a second. A run too short to measure gives 0 instead of a division by zero.
    return result.ms ? result.nodes * 1000 / result.ms : 0;
}
