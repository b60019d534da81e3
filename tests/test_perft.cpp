// SPDX-License-Identifier: GPL-3.0-or-later
// Perft: leaf counts of well-known positions, and a checking walk of the same
// trees that compares the board, counters and signature around every move.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PositionSetup.h"
#include "Think.h"

namespace {

// The board the tests count on and its side to move.
BOARD testBoard;
uint8_t testSide = WHITE;

struct PerftCase {
    const char* fen;
    std::vector<int64_t> counts;  // depth 1, 2, ...
    int quickDepth;               // deepest depth run on every build
    int checkDepth;               // depth of the checking walk
};

const PerftCase kSuite[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     {20, 400, 8902, 197281, 4865609, 119060324}, 4, 3},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     {48, 2039, 97862, 4085603, 193690690}, 3, 3},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624, 11030083}, 5, 4},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333, 15833292}, 4, 3},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487, 89941194}, 3, 3},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     {46, 2079, 89890, 3894594, 164075551}, 3, 3},
};

// Chess960: start arrays by number and positions whose rights name rooks off
// the corners (a king between a rook and the corner, two rooks on one side,
// a rook taken or moved, each FEN style), counted by stockfish
// (UCI_Chess960, "go perft").
struct Chess960Start {
    int number;
    std::vector<int64_t> counts;
};
const Chess960Start kChess960Starts[] = {
    {0, {20, 400, 9006, 201143, 4975808}},
    {1, {20, 400, 8948, 198393}},
    {105, {20, 400, 9000, 200999}},
    {259, {21, 441, 10223, 236118, 5987752}},
    {314, {19, 361, 7729, 164721}},
    {451, {20, 400, 8958, 199796}},
    {518, {20, 400, 8902, 197281}},
    {621, {19, 361, 7750, 165667}},
    {742, {20, 400, 8972, 199487, 4870704}},
    {959, {20, 400, 9006, 201143}},
};
const PerftCase kChess960[] = {
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", {21, 528, 12189, 326672, 8146062}, 4, 2},
    {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", {21, 807, 18002, 667366}, 3, 2},
    {"1rqbkrbn/1ppppp1p/1n6/p1N3p1/8/2P4P/PP1PPPP1/1RQBKRBN w FBfb - 0 9", {29, 502, 14569, 287739, 8652810}, 4, 2},
    {"rbbqn1kr/pp2p1pp/6n1/2pp1p2/2P4P/P7/BP1PPPP1/R1BQNNKR w HAha - 0 9", {27, 916, 25798, 890435, 26302461}, 3, 2},
    {"rqbbknr1/1ppp2pp/p5n1/4pp2/P7/1PP5/1Q1PPPPP/R1BBKNRN w GAga - 0 9", {24, 600, 15347, 408207, 11029596}, 3, 2},
    {"qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9", {22, 593, 13440, 382958, 9183776}, 3, 2},
    {"4k3/8/8/8/8/8/8/rR3K1R w BH - 0 1", {18, 204, 4872, 70481, 1827742}, 5, 3},
    {"4k3/8/8/8/8/8/8/RK5R w KQ - 0 1", {25, 106, 2922, 16052}, 4, 3},
    {"r5kr/8/8/8/8/8/8/R5KR w KQkq - 0 1", {24, 479, 11069, 242097, 5651372}, 4, 3},
    {"4k3/8/8/8/8/8/8/2RK3R w CH - 0 1", {25, 108, 2968, 14843, 429103}, 5, 3},
    {"4k3/8/8/8/8/8/8/1K2R2R w E - 0 1", {26, 92, 2610, 10659, 313047}, 5, 3},
    {"rk2r3/8/8/8/8/8/8/1K2R2R w Ea - 0 1", {23, 494, 11858, 271928, 6715242}, 4, 3},
    {"1r2k2r/8/8/8/8/8/8/R3K1R1 w Qk - 0 1", {25, 562, 14084, 335748, 8476793}, 4, 3},
    {"r3k1r1/8/8/8/8/8/8/1R2K2R b Hg - 0 1", {25, 562, 14162, 338163, 8537278}, 4, 3},
};

// The start array's FEN, in X-FEN for even numbers and Shredder's for odd ones.
std::string StartFen(int number)
{
    char fen[CHESS960_FEN_SIZE];
    const char* text = Chess960Fen(number, number % 2 ? CastlingStyle::SHREDDER : CastlingStyle::XFEN, fen);
    return text ? text : "";
}

void Load(const char* fen)
{
    ASSERT_TRUE(LoadPosition(fen, testBoard, &testSide)) << fen;
}

void ExpectCounts(const PerftCase& c, int maxDepth)
{
    Load(c.fen);
    Snapshot before(testBoard);
    uint8_t side = testSide;
    for (int d = 1; d <= maxDepth && d <= static_cast<int>(c.counts.size()); d++) {
        EXPECT_EQ(doPerft(testBoard, testSide, d), c.counts[d - 1]) << c.fen << " depth " << d;
        EXPECT_TRUE(Snapshot(testBoard) == before);
        EXPECT_EQ(testSide, side);
    }
}

TEST(Perft, StandardSuite)
{
    for (const PerftCase& c : kSuite)
        ExpectCounts(c, c.quickDepth);
}

// The full published depths take minutes; run them with TARQUEN_DEEP_PERFT=1.
TEST(Perft, StandardSuiteDeep)
{
    if (!getenv("TARQUEN_DEEP_PERFT"))
        GTEST_SKIP() << "set TARQUEN_DEEP_PERFT=1 to run";
    for (const PerftCase& c : kSuite)
        ExpectCounts(c, 99);
}

TEST(Perft, Chess960)
{
    const bool deep = getenv("TARQUEN_DEEP_PERFT") != nullptr;
    for (const Chess960Start& start : kChess960Starts) {
        const std::string fen = StartFen(start.number);
        ExpectCounts(PerftCase{fen.c_str(), start.counts, 0, 0}, deep ? 99 : 4);
    }
    for (const PerftCase& c : kChess960)
        ExpectCounts(c, deep ? 99 : c.quickDepth);
}

TEST(Perft, MateAndStalemateCountNothing)
{
    const char* ends[] = {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"};
    for (const char* fen : ends) {
        Load(fen);
        EXPECT_EQ(doPerft(testBoard, testSide, 1), 0) << fen;
        EXPECT_EQ(doPerft(testBoard, testSide, 3), 0) << fen;
    }
}

// Walks the tree making every move, leaves included, and checks the
// incremental state against a recomputation at every step, and the legal
// lists against those of the per-man generators. Where the last
// move may be trusted, the generator that trusts it, and the counter of the
// last ply, must give what the full generator gives.
int64_t CheckingPerft(uint8_t* board, int side, int depth, bool belowRoot = false)
{
    CHESSMOVE list[MAX_MOVES], again[MAX_MOVES];
    uint16_t count = 0, count2 = 0;
    Snapshot before(board);
    std::string why;
    EXPECT_TRUE(LegalityPassMatches(board, side, &why)) << why;
    for (int32_t capturesOnly : {0, 1})
        EXPECT_TRUE(LegalListMatches(board, side, capturesOnly, &why)) << why;
    GenerateOnlyLegalMoves(board, list, &count, side, 0);
    EXPECT_TRUE(Snapshot(board) == before) << "generation changed the board";
    for (int32_t capturesOnly : {0, 1}) {
        GenerateLegalMoves(board, again, &count2, side, capturesOnly, belowRoot);
        EXPECT_TRUE(Snapshot(board) == before) << "generation changed the board";
        CHESSMOVE full[MAX_MOVES];
        uint16_t fullCount = 0;
        GenerateOnlyLegalMoves(board, full, &fullCount, side, capturesOnly);
        EXPECT_EQ(fullCount, count2);
        for (int i = 0; i < fullCount && i < count2; i++)
            EXPECT_TRUE(SameMove(full[i], again[i]) && full[i].nScore == again[i].nScore) << MoveText(full[i]);
    }
    EXPECT_EQ(CountLegalMoves(board, again, side, belowRoot), count);
    int64_t total = 0;
    for (int i = 0; i < count; i++) {
        MakeMove(&list[i], board);
        int other = side ^ 0x30;
        EXPECT_EQ(BoardSignature(board), GetSignature(board, other)) << MoveText(list[i]);
        // Castling's mark does not see its rook's check (the search lives
        // with that); every other move's mark is right.
        bool castles = MayHideCheck(list[i]);
        if (!castles) {
            EXPECT_EQ(board[CHECK_FLAG] != 0, KingInDanger(board, other) != 0) << MoveText(list[i]);
        }
        EXPECT_FALSE(KingInDanger(board, side)) << MoveText(list[i]);
        EXPECT_TRUE(KeptStateMatchesPlacement(board)) << MoveText(list[i]);
        total += depth > 1 ? CheckingPerft(board, other, depth - 1, !castles) : 1;
        UnMakeMove(&list[i], board);
        EXPECT_TRUE(Snapshot(board) == before) << "unmake " << MoveText(list[i]);
        if (::testing::Test::HasFailure())
            return total;
    }
    return total;
}

TEST(Perft, CheckingWalkRestoresEverything)
{
    // Castling that checks with its rook, either side, in the walk too.
    const PerftCase castleChecks[] = {
        {"5k2/p7/8/8/8/8/8/4K2R w K - 0 1", {15, 90, 1642}, 3, 3},
        {"r3k3/8/8/8/8/8/7P/3K4 b q - 0 1", {16, 97, 1766}, 3, 3},
    };
    for (const PerftCase& c : castleChecks) {
        BOARD board;
        uint8_t side;
        ASSERT_TRUE(LoadPosition(c.fen, board, &side));
        EXPECT_EQ(CheckingPerft(board, side, c.checkDepth), c.counts[c.checkDepth - 1]) << c.fen;
    }
    for (const PerftCase& c : kSuite) {
        BOARD board;
        uint8_t side;
        ASSERT_TRUE(LoadPosition(c.fen, board, &side));
        EXPECT_EQ(CheckingPerft(board, side, c.checkDepth), c.counts[c.checkDepth - 1]) << c.fen;
        if (HasFailure())
            return;
    }
}

TEST(Perft, CheckingWalkChess960)
{
    for (const PerftCase& c : kChess960) {
        BOARD board;
        uint8_t side;
        ASSERT_TRUE(LoadPosition(c.fen, board, &side));
        EXPECT_EQ(CheckingPerft(board, side, c.checkDepth), c.counts[c.checkDepth - 1]) << c.fen;
        if (HasFailure())
            return;
    }
    for (const Chess960Start& start : kChess960Starts) {
        BOARD board;
        uint8_t side;
        ASSERT_TRUE(LoadPosition(StartFen(start.number).c_str(), board, &side));
        EXPECT_EQ(CheckingPerft(board, side, 3), start.counts[2]) << start.number;
    }
}

// Null moves interleaved with real ones keep the signature in step too.
TEST(Perft, NullMovesKeepSignature)
{
    BOARD board;
    uint8_t side;
    ASSERT_TRUE(LoadPosition(kSuite[1].fen, board, &side));
    CHESSMOVE list[MAX_MOVES];
    uint16_t count;
    GenerateOnlyLegalMoves(board, list, &count, side, 0);
    for (int i = 0; i < count; i++) {
        Snapshot before(board);
        MakeMove(&list[i], board);
        Snapshot afterMove(board);
        CHESSMOVE null{};
        MakeNullMove(&null, board);
        EXPECT_EQ(BoardSignature(board), GetSignature(board, side)) << MoveText(list[i]);
        EXPECT_EQ(board[EP_SQ], NO_SQUARE);
        EXPECT_EQ(board[CHECK_FLAG], 0);
        EXPECT_EQ(board[FIFTY], afterMove.board[FIFTY] + 1);
        // As in the search, a null move made out of no check leaves a
        // position in which the generator may trust that.
        if (!afterMove.board[CHECK_FLAG]) {
            CHESSMOVE full[MAX_MOVES], trusting[MAX_MOVES];
            uint16_t fullCount = 0, trustingCount = 0;
            GenerateOnlyLegalMoves(board, full, &fullCount, side, 0);
            GenerateLegalMoves(board, trusting, &trustingCount, side, 0, true);
            EXPECT_EQ(fullCount, trustingCount) << MoveText(list[i]);
            for (int j = 0; j < fullCount && j < trustingCount; j++)
                EXPECT_TRUE(SameMove(full[j], trusting[j]) && full[j].nScore == trusting[j].nScore);
        }
        UnMakeNullMove(&null, board);
        EXPECT_TRUE(Snapshot(board) == afterMove);
        UnMakeMove(&list[i], board);
        EXPECT_TRUE(Snapshot(board) == before);
    }
}

}  // namespace
