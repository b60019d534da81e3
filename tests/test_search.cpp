// SPDX-License-Identifier: GPL-3.0-or-later
// test_search.cpp - move ordering, the clock test, and searches of known
// positions: mates, stalemate, repetitions, stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Eval.h"
#include "FEN.h"
#include "Hash.h"
#include "LongGame.h"
#include "MoveGen.h"
#include "Platform.h"
#include "PositionSetup.h"
#include "Game.h"
#include "Input.h"
#include "Options.h"
#include "Tarquen.h"
#include "Think.h"

namespace {

// The search the engine runs, which these tests drive directly.
SEARCHSTATE* const search = MainSearch();

CHESSMOVE Move(int from, int to, int flags = 0, int score = 0)
{
    CHESSMOVE m{};
    m.nFrom = static_cast<uint8_t>(from);
    m.nTo = static_cast<uint8_t>(to);
    m.wFlags = static_cast<uint16_t>(flags);
    m.nScore = score;
    return m;
}

// The order in which the search visits a list: selection for the first four
// positions, list order after that.
std::vector<int> SearchOrder(std::vector<CHESSMOVE> list)
{
    const int count = static_cast<int>(list.size());
    std::vector<int> order;
    for (int i = 0; i < count; i++) {
        if (i < 4)
            GetNextMove(list.data() + i, count - i);
        order.push_back(list[i].nScore);
    }
    return order;
}

class Ordering : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearHistory(search);
        ClearKillers(search, 0);
        search->ply = 3;
    }
    void TearDown() override { search->ply = 0; }
};

TEST_F(Ordering, CaptureThenKillersThenQuietMoves)
{
    const CHESSMOVE quiet = Move(0x64, 0x54);
    const CHESSMOVE killer = Move(0x76, 0x55);
    const CHESSMOVE second = Move(0x71, 0x52);
    const CHESSMOVE capture = Move(0x44, 0x33, MF_CAPTURE, 0x20003C);
    UpdateKiller(search, 3, &killer, 50);
    UpdateKiller(search, 3, &second, 20);
    search->history[0x64][0x54] = 5000;  // history lifts a quiet move, never over a killer
    std::vector<CHESSMOVE> list = {quiet, second, killer, capture};
    ScoreMoves(search, list.data(), 4);
    EXPECT_EQ(list[0].nScore, 5000);
    EXPECT_EQ(list[1].nScore, 0x200001);
    EXPECT_EQ(list[2].nScore, 0x200002);
    EXPECT_EQ(list[3].nScore, 0x20003C);
    GetNextMove(list.data(), 4);
    EXPECT_EQ(list[0].nTo, 0x33);
    GetNextMove(list.data() + 1, 3);
    EXPECT_EQ(list[1].nTo, 0x55);
}

TEST_F(Ordering, KillerScoresAreExactAndOnlyBelowTheCaptureBand)
{
    const CHESSMOVE k = Move(0x62, 0x42);
    UpdateKiller(search, 3, &k, 10);
    // A checking quiet move equal to the killer gets exactly the killer score;
    // a capture or a PV move keeps its own, higher score.
    CHESSMOVE list[3] = {Move(0x62, 0x42, 0, 0x100000), Move(0x62, 0x42, 0, 0x400000), Move(0x62, 0x42)};
    ScoreMoves(search, list, 3);
    EXPECT_EQ(list[0].nScore, 0x200002);
    EXPECT_EQ(list[1].nScore, 0x400000);
    EXPECT_EQ(list[2].nScore, 0x200002);
    // Both slots holding the same move: the second slot's score wins.
    search->killers[3][1].move = search->killers[3][0].move;
    CHESSMOVE again = Move(0x62, 0x42);
    ScoreMoves(search, &again, 1);
    EXPECT_EQ(again.nScore, 0x200001);
    // Killers of another ply do not count; empty slots match nothing.
    search->ply = 4;
    CHESSMOVE other = Move(0x62, 0x42);
    ScoreMoves(search, &other, 1);
    EXPECT_EQ(other.nScore, 0);
    ScoreMoves(search, &other, 0);  // no moves: nothing happens
    EXPECT_EQ(other.nScore, 0);
}

TEST_F(Ordering, SelectionKeepsListOrderForTiesAndStopsAfterFourMoves)
{
    auto scored = [](std::vector<int> scores) {
        std::vector<CHESSMOVE> list;
        for (size_t i = 0; i < scores.size(); i++)
            list.push_back(Move(static_cast<int>(i), static_cast<int>(i) + 16, 0, scores[i]));
        return list;
    };
    // Equal maxima: the earlier one first.
    std::vector<CHESSMOVE> ties = scored({5, 9, 9, 1});
    GetNextMove(ties.data(), 4);
    EXPECT_EQ(ties[0].nFrom, 1);
    EXPECT_EQ(SearchOrder(scored({5, 9, 9, 1})), (std::vector<int>{9, 9, 5, 1}));
    // Fewer than five moves: full score order.
    EXPECT_EQ(SearchOrder(scored({1, 4, 2, 3})), (std::vector<int>{4, 3, 2, 1}));
    // From the fifth move on, the order the list has after four exchanges.
    EXPECT_EQ(SearchOrder(scored({1, 2, 3, 4, 9, 5, 8})), (std::vector<int>{9, 8, 5, 4, 1, 3, 2}));
}

TEST_F(Ordering, KillerSlotsTakeOnlyBetterCutoffsAndNoDuplicates)
{
    CHESSMOVE a = Move(0x10, 0x20), b = Move(0x11, 0x21), c = Move(0x12, 0x22), d = Move(0x13, 0x23);
    UpdateKiller(search, 3, &a, 100);
    UpdateKiller(search, 3, &b, 50);
    UpdateKiller(search, 3, &c, 200);
    EXPECT_TRUE(SameMove(search->killers[3][0].move, c));
    EXPECT_EQ(search->killers[3][0].score, 200);
    EXPECT_TRUE(SameMove(search->killers[3][1].move, a));
    EXPECT_EQ(search->killers[3][1].score, 100);
    UpdateKiller(search, 3, &d, 100);  // not above either score
    EXPECT_TRUE(SameMove(search->killers[3][1].move, a));
    UpdateKiller(search, 3, &a, 500);  // the identical record again changes nothing
    EXPECT_TRUE(SameMove(search->killers[3][0].move, c));
    EXPECT_EQ(search->killers[3][1].score, 100);
    CHESSMOVE a2 = a;  // the same move made from another position is a new record
    a2.dwSignature = 0x1234;
    UpdateKiller(search, 3, &a2, 500);
    EXPECT_EQ(search->killers[3][0].move.dwSignature, 0x1234u);
    EXPECT_EQ(search->killers[3][1].score, 200);
    // Resetting scores keeps the moves; a full clear empties them.
    ClearKillers(search, 1);
    EXPECT_EQ(search->killers[3][0].score, -32768);
    EXPECT_TRUE(SameMove(search->killers[3][0].move, a));
    UpdateKiller(search, 3, &d, -100);
    EXPECT_TRUE(SameMove(search->killers[3][0].move, d));
    ClearKillers(search, 0);
    EXPECT_EQ(search->killers[3][0].move.nTo, 0);
    EXPECT_EQ(search->killers[3][1].score, -32768);
}

TEST_F(Ordering, HistoryHalvesTheWholeTableWhenOneCounterOverflows)
{
    search->history[0x64][0x44] = 0xFFFFF - 3;
    search->history[0x10][0x20] = 7;
    search->history[0x11][0x21] = -7;
    const CHESSMOVE m = Move(0x64, 0x44);
    UpdateHistory(search, &m, 1);  // exactly the limit: no halving
    EXPECT_EQ(search->history[0x64][0x44], 0xFFFFF - 2);
    UpdateHistory(search, &m, 2);  // above the limit: everything halves once
    EXPECT_EQ(search->history[0x64][0x44], (0xFFFFF + 2) / 2);
    EXPECT_EQ(search->history[0x10][0x20], 3);
    EXPECT_EQ(search->history[0x11][0x21], -3);
    // However often a quiet move is rewarded, it stays below the killers.
    for (int i = 0; i < 2000; i++) {
        UpdateHistory(search, &m, 49);
        ASSERT_LE(search->history[0x64][0x44], 0xFFFFF);
    }
    ClearHistory(search);
    EXPECT_EQ(search->history[0x64][0x44], 0);
}

// The clock test, driven through the globals with the start time set back.
class Clock : public ::testing::Test {
protected:
    void SetUp() override
    {
        nEngineMode = ENGINE_THINKING;
        nThinkTime = 1000;
        nClockRemaining = 100000;
        nFischerInc = 0;
        nPonderTime = 0;
        search->keepThinking = 0;
        search->prevEval = 40;
        search->curEval = NO_EVAL;
        search->prevPV = PV{};
        search->prevPV.nCount = 1;
    }
    void TearDown() override
    {
        nEngineMode = ENGINE_IDLE;
        nClockRemaining = 0;
        nThinkTime = 1000;
        search->prevEval = search->curEval = NO_EVAL;
        search->prevPV = PV{};
    }
    // The test as the search makes it, elapsed ms after the start. A try
    // during which the process was held up (a busy machine) saw more time
    // pass than asked, beyond the cases' 10 ms margins: it is made again.
    static int At(uint32_t elapsed)
    {
        for (;;) {
            const uint32_t now = GetTickCount();
            nThinkStart = now - elapsed;
            const int remaining = CheckTimeRemaining(search);
            if (GetTickCount() - now < 5)
                return remaining;
        }
    }
};

TEST_F(Clock, DroppingScoresBuyTimeUpToTheHardLimit)
{
    struct Case {
        int prev, cur;
        uint32_t goesOnAt, stopsAt;
    };
    // Hard limit: (100000 + 0) / 4 = 25000 ms.
    const Case cases[] = {
        {40, 10, 1990, 2020},     // drop 30, score <= 100: 2T
        {40, 35, 990, 1020},      // drop 5: stop after T
        {40, -80, 24900, 25050},  // drop 120: half the clock, cut by the hard limit
        {40, 25, 1490, 1520},     // drop 15, score <= 50: 3T/2
        {100, 80, 990, 1020},     // drop 20, score above 50: stop
        {200, 130, 1990, 2020},   // drop 70, score 101..149: 2T
        {300, 190, 3990, 4020},   // drop 110, score 150..200: 4T
        {400, 250, 990, 1020},    // score above 200: stop
        {40, 50, 990, 1020},      // not dropping: stop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prev << " -> " << c.cur);
        search->prevEval = c.prev;
        search->curEval = c.cur;
        EXPECT_EQ(At(500), 1);
        EXPECT_EQ(At(c.goesOnAt), 1);
        EXPECT_EQ(At(c.stopsAt), 0);
    }
}

TEST_F(Clock, FailingRootAndMissingLineAndPonderTime)
{
    // No line yet in this iteration: stop only with a line to fall back on.
    EXPECT_EQ(At(1500), 0);
    search->prevPV.nCount = 0;
    EXPECT_EQ(At(1500), 1);
    EXPECT_EQ(At(25100), 0);
    // A failing root ignores the soft limit but not the hard one.
    search->curEval = 40;
    search->keepThinking = 1;
    EXPECT_EQ(At(20000), 1);
    EXPECT_EQ(At(25100), 0);
    search->keepThinking = 0;
    // Pondered time before a hit does not count.
    nPonderTime = 5000;
    EXPECT_EQ(At(5900), 1);
    EXPECT_EQ(At(6100), 0);
    // The increment raises the hard limit.
    nPonderTime = 0;
    nFischerInc = 20000;
    search->keepThinking = 1;
    EXPECT_EQ(At(29900), 1);
    EXPECT_EQ(At(30100), 0);
}

TEST_F(Clock, PonderingAndAnalysisHaveNoLimit)
{
    nClockRemaining = 0;
    search->curEval = 35;
    for (int mode : {ENGINE_PONDERING, ENGINE_ANALYZING}) {
        nEngineMode = mode;
        EXPECT_EQ(At(1000000), 1);
    }
    nEngineMode = ENGINE_THINKING;  // no clock yet: the first poll stops
    EXPECT_EQ(At(1), 0);
}

TEST_F(Clock, TheIncrementNeverCarriesTheHardLimitPastTheClock)
{
    // nClockRemaining is what the driver counts on: the clock less 2 s, or
    // half the clock when that is more. Only the hard limit decides here.
    search->keepThinking = 1;
    struct Case {
        uint32_t counted, increment, limit;
    };
    const Case cases[] = {
        {0, 4500, 0},          // the clock shows zero or less: stop at the first poll
        {500, 4500, 250},      // 1 s left: a quarter of it, the increment comes too late
        {995, 0, 248},         // no increment: a quarter of what is counted on
        {1000, 4500, 500},     // 2 s left
        {1999, 90, 522},       // just under 4 s: (1999 + 90) / 4 is below the cap
        {2000, 4500, 1625},    // 4 s left: the margin is kept whole, the increment counts
        {3000, 27000, 3000},   // 5 s left, 30 s increment: never past the clock less the margin
        {98000, 0, 24500},     // 100 s left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.counted << " + " << c.increment);
        nClockRemaining = c.counted;
        nFischerInc = c.increment;
        nThinkTime = c.counted / 60 + c.increment;
        if (c.limit >= 10) {
            EXPECT_EQ(At(c.limit - 10), 1);
        }
        EXPECT_EQ(At(c.limit + 10), 0);
    }
}

// ---------------------------------------------------------------------------
// Searches of positions loaded as the game position.
// ---------------------------------------------------------------------------

// Loads fen as the game position, as "setboard" does.
void LoadGame(const char* fen)
{
    ASSERT_EQ(ForsytheToBoard(fen, ptGameBoard, &nGameSideToMove, nullptr), 0) << fen;
    SetBoardSignature(ptGameBoard, GetSignature(ptGameBoard, nGameSideToMove));
    ptGameBoard[CHECK_FLAG] = KingInDanger(ptGameBoard, nGameSideToMove) ? 1 : 0;
    dwInitialPosSignature = BoardSignature(ptGameBoard);
    nGameMove = 0;
}

// Plays from-to on the game board and appends it to the record.
void PlayGameMove(int from, int to)
{
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0;
    GenerateOnlyLegalMoves(ptGameBoard, list, &count, nGameSideToMove, 0);
    for (int i = 0; i < count; i++)
        if (list[i].nFrom == from && list[i].nTo == to) {
            CHESSMOVE m = list[i];
            MakeMove(&m, ptGameBoard);
            nGameSideToMove ^= 0x30;
            m.dwSignature = GetSignature(ptGameBoard, nGameSideToMove);
            SetBoardSignature(ptGameBoard, m.dwSignature);
            cmGameMoveList[nGameMove++] = m;
            return;
        }
    FAIL() << "no move " << from << "-" << to;
}

class Search : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The polls of the search look at standard input: give them a pipe
        // that stays open and empty.
        static int quiet[2] = {-1, -1};
        if (quiet[0] < 0 && pipe(quiet) == 0)
            dup2(quiet[0], 0);
        dwHashSize = 1u << 16;
        if (!HashTable)
            InitHash();
    }
    void SetUp() override
    {
        ClearHash();
        ClearHistory(search);
        ClearKillers(search, 0);
        bPost = 0;
        nEngineMode = ENGINE_ANALYZING;
        nEngineCommand = CMD_NONE;
        nCheckNodes = 1023;
        nThinkTime = 0xFFFFFFFF;
    }
    void TearDown() override
    {
        nEngineMode = ENGINE_IDLE;
        nEngineCommand = CMD_NONE;
        nThinkTime = 1000;
        nClockRemaining = 0;
    }
    // Iterates as the engine's turn does, up to depth or a stop.
    static int Deepen(int depth, uint32_t startedAgo = 0)
    {
        nThinkStart = GetTickCount() - startedAgo;
        nPonderTime = 0;
        search->nodes = 0;
        int score = 0;
        for (int d = 1; d <= depth; d++) {
            nDepth = d;
            score = Think(search, d);
            if (nEngineCommand == CMD_MOVE_NOW || nEngineCommand == CMD_ABORT)
                break;
            if (search->rootPV.nCount == 0 && search->prevPV.nCount == 0)
                break;
        }
        return score;
    }
};

TEST_F(Search, FindsMatesWithTheDistanceInTheScore)
{
    struct Case {
        const char* fen;
        int depth;
        int score;
        int from, to;  // first move, or -1 when several mate equally fast
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, 32766, 0x70, 0x00},
        {"8/8/8/8/8/5k2/7r/5K2 b - - 0 1", 2, 32766, 0x67, 0x77},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 4, 32764, -1, -1},
        {"6k1/8/8/5K2/8/8/8/R7 w - - 0 1", 8, 32762, 0x35, 0x25},  // null moves hide it below depth 8
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 6, 32762, 0x05, 0x32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        LoadGame(c.fen);
        EXPECT_EQ(Deepen(c.depth), c.score);
        EXPECT_EQ(search->prevEval, c.score);
        EXPECT_TRUE(SameMove(search->bestMove, search->rootPV.cmMoves[0]));
        if (c.from >= 0) {
            EXPECT_EQ(search->bestMove.nFrom, c.from);
            EXPECT_EQ(search->bestMove.nTo, c.to);
        }
    }
}

TEST_F(Search, PositionsWithoutMovesScoreMateOrZeroWithinTheWindow)
{
    // Stalemate (Black to move) and checkmate: no line, no best move.
    for (const char* fen : {"7k/5Q2/5K2/8/8/8/8/8 b - - 0 1", "R6k/8/6K1/8/8/8/8/8 b - - 0 1"}) {
        LoadGame(fen);
        EXPECT_EQ(Think(search, 1), NO_EVAL);
        EXPECT_EQ(search->rootPV.nCount, 0);
        EXPECT_EQ(search->prevPV.nCount, 0);
        // The next iteration does not search an empty window around no score.
        EXPECT_EQ(Think(search, 2), NO_EVAL);
        EXPECT_EQ(search->rootPV.nCount, 0);
    }
    // Scores of the node itself, searched from Think's state.
    PV pv{};
    LoadGame("7k/5Q2/5K2/8/8/8/8/8 b - - 0 1");
    Think(search, 1);
    EXPECT_EQ(AlphaBeta(search, 3, -100, 100, &pv, 0), 0);
    EXPECT_EQ(AlphaBeta(search, 3, 10, 100, &pv, 0), 0);  // a draw is 0 whatever the window
    LoadGame("R6k/8/6K1/8/8/8/8/8 b - - 0 1");
    Think(search, 1);
    EXPECT_EQ(AlphaBeta(search, 3, -32768, 32768, &pv, 0), -32767);
    EXPECT_EQ(AlphaBeta(search, 3, -100, 100, &pv, 0), -100);
    EXPECT_EQ(pv.nCount, 0);
}

TEST_F(Search, AnEarlierPositionOfTheGameIsADrawBelowTheRoot)
{
    // White, a queen down, repeats the position after 1.Kf1 instead of
    // losing: that position occurred once before, so it scores 0.
    LoadGame("k7/8/8/8/8/8/q7/4K3 w - - 0 1");
    PlayGameMove(0x74, 0x75);
    PlayGameMove(0x00, 0x01);
    PlayGameMove(0x75, 0x74);
    PlayGameMove(0x01, 0x00);
    EXPECT_EQ(Deepen(4), 0);
    EXPECT_EQ(search->bestMove.nFrom, 0x74);
    EXPECT_EQ(search->bestMove.nTo, 0x75);
    // Without the history the same position is lost.
    LoadGame("k7/8/8/8/8/8/q7/4K3 w - - 0 1");
    EXPECT_LT(Deepen(4), -500);
}

TEST_F(Search, FiftyMoveCounterDrawsBelowTheRootOnly)
{
    struct Case {
        int fifty, score;
    };
    // Ra8 is mate unless it makes the counter reach 100 first.
    for (const Case c : {Case{98, 32766}, Case{99, 0}, Case{100, 0}, Case{120, 0}}) {
        SCOPED_TRACE(c.fifty);
        LoadGame("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
        ptGameBoard[FIFTY] = static_cast<uint8_t>(c.fifty);
        EXPECT_EQ(Deepen(2), c.score);
        EXPECT_GT(search->rootPV.nCount, 0);  // the root itself is always searched
    }
}

TEST_F(Search, HashEntriesCutBelowTheRootButNeverAtIt)
{
    LoadGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const uint32_t root = BoardSignature(ptGameBoard);
    // Black, after 1.a3, mated in 3 plies (stored at ply 1 as 32766 - 3 + 1).
    PlayGameMove(0x60, 0x50);
    const uint32_t afterA3 = BoardSignature(ptGameBoard);
    LoadGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    SaveHash(nullptr, 30, 3 - 32767, HASH_EXACT, 1, afterA3);
    // An exact entry of the root itself is only used for ordering.
    CHESSMOVE h3 = Move(0x67, 0x57);
    SaveHash(&h3, 30, 1234, HASH_EXACT, 0, root);
    EXPECT_EQ(Think(search, 1), 32764);
    EXPECT_EQ(search->bestMove.nFrom, 0x60);
    EXPECT_EQ(search->bestMove.nTo, 0x50);

    // Bounds settle a node below the root only when they lie outside its window.
    PV pv{};
    dwInitialPosSignature = 0;
    ClearHash();
    Think(search, 1);
    search->ply = 1;
    SaveHash(nullptr, 30, -500, HASH_UPPER, 1, root);
    EXPECT_EQ(AlphaBeta(search, 2, -100, 100, &pv, 0), -100);
    EXPECT_GT(AlphaBeta(search, 2, -600, 100, &pv, 0), -600);
    ClearHash();
    SaveHash(nullptr, 30, 500, HASH_LOWER, 1, root);
    EXPECT_EQ(AlphaBeta(search, 2, -100, 100, &pv, 0), 100);
    EXPECT_LT(AlphaBeta(search, 2, -100, 600, &pv, 0), 600);
    // Too shallow an entry is not returned at all.
    ClearHash();
    SaveHash(nullptr, 1, 500, HASH_EXACT, 1, root);
    EXPECT_LT(AlphaBeta(search, 2, -100, 600, &pv, 0), 500);
    search->ply = 0;
}

TEST_F(Search, PVMoveAndHashMoveGetOneBonusBetweenThem)
{
    struct Case {
        int pvFrom, pvTo, hashFrom, hashTo;
        int bestFrom, bestTo, bonus;
        int followBefore, followAfter;
    };
    // Start position list order: a2a3 ... h2h4, b1c3, b1a3, g1h3, g1f3.
    const Case cases[] = {
        {0x76, 0x55, 0x76, 0x55, 0x76, 0x55, 0x400000, 1, 1},  // the same move: PV bonus only
        {0x76, 0x55, 0x60, 0x50, 0x60, 0x50, 0x300000, 1, 1},  // hash move earlier: hash bonus only
        {0x71, 0x52, 0x76, 0x55, 0x71, 0x52, 0x400000, 1, 1},  // PV move earlier: PV bonus only
        {0x00, 0x00, 0x76, 0x55, 0x76, 0x55, 0x300000, 1, 1},  // no PV move: the hash move
        {0x00, 0x00, 0x00, 0x00, 0x60, 0x50, 0, 1, 0},         // nothing: list order, stop following
        {0x76, 0x55, 0x00, 0x00, 0x60, 0x50, 0, 0, 0},         // not following: no PV bonus
        {0x76, 0x55, 0x71, 0x52, 0x71, 0x52, 0x300000, 0, 0},  // a hash match does not resume it
    };
    LoadGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const uint32_t root = BoardSignature(ptGameBoard);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pvFrom << " " << c.hashFrom);
        Think(search, 1);
        ClearHash();
        CHESSMOVE hash = Move(c.hashFrom, c.hashTo);
        SaveHash(c.hashFrom || c.hashTo ? &hash : nullptr, 5, 0, HASH_EXACT, 0, root);
        search->prevPV = PV{};
        search->prevPV.cmMoves[0] = Move(c.pvFrom, c.pvTo);
        search->prevPV.nCount = 1;
        search->followPV = c.followBefore;
        ClearHistory(search);
        PV pv{};
        AlphaBeta(search, 1, -32768, 32768, &pv, 0);
        const CHESSMOVE& first = search->moveLists[0][0];
        EXPECT_EQ(first.nFrom, c.bestFrom);
        EXPECT_EQ(first.nTo, c.bestTo);
        EXPECT_EQ(first.nScore, c.bonus);
        int bonused = 0;
        for (int i = 0; i < 20; i++)
            bonused += search->moveLists[0][i].nScore >= 0x300000;
        EXPECT_EQ(bonused, c.bonus ? 1 : 0);
        EXPECT_EQ(search->followPV, c.followAfter);
    }
}

TEST_F(Search, TheSearchSelectsFourMovesByScoreAndTakesTheRestInListOrder)
{
    // History ranks six quiet moves of the start position; the root list
    // after a search shows the four exchanges and nothing more.
    LoadGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ClearHistory(search);
    search->history[0x76][0x55] = 60;  // g1f3
    search->history[0x76][0x57] = 50;  // g1h3
    search->history[0x71][0x50] = 40;  // b1a3
    search->history[0x71][0x52] = 30;  // b1c3
    search->history[0x67][0x47] = 20;  // h2h4
    search->history[0x67][0x57] = 10;  // h2h3
    Think(search, 1);
    ClearHash();  // no hash move either
    Think(search, 1);     // a search of depth 1 leaves the history as it was
    const CHESSMOVE* list = search->moveLists[0];
    const int scores[] = {60, 50, 40, 30, 0};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(list[i].nScore, scores[i]) << i;
    EXPECT_EQ(list[4].nFrom, 0x62);  // c2c3, in its list place
    EXPECT_EQ(list[15].nScore, 20);  // h2h4 stays behind fourteen lower moves
    EXPECT_EQ(list[19].nTo, 0x50);   // a2a3, exchanged out of the first place
}

TEST_F(Search, NullMoveNeedsAPieceOrManyMen)
{
    struct Case {
        const char* fen;
        int ok;
    };
    const Case cases[] = {
        {"8/5k2/8/3p4/3P4/2K5/8/8 w - - 0 1", 0},
        {"8/5k2/8/3p4/3P4/2K5/6N1/8 w - - 0 1", 1},
        {"8/5k2/8/3p2b1/3P4/2K5/8/8 w - - 0 1", 1},
        {"4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", 0},   // 10 men
        {"4k3/ppppp3/8/8/8/8/PPPP4/4K3 w - - 0 1", 1},  // 11 men
    };
    for (const Case& c : cases) {
        LoadGame(c.fen);
        EXPECT_EQ(IsNullOk(ptGameBoard), c.ok) << c.fen;
    }
}

TEST_F(Search, AStopUnwindsToTheRootStateAndKeepsTheLastLine)
{
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    // A clock that is already used up stops the search at its first poll,
    // deep inside the tree of some iteration.
    LoadGame(fen);
    nEngineMode = ENGINE_THINKING;
    nClockRemaining = 0;
    nFischerInc = 0;
    nThinkTime = 0;
    nCheckNodes = 4095;
    Deepen(20, 1000);
    EXPECT_EQ(nEngineCommand, CMD_MOVE_NOW);
    EXPECT_EQ(std::memcmp(search->board, ptGameBoard, sizeof(BOARD)), 0);
    EXPECT_EQ(search->side, nGameSideToMove);
    EXPECT_EQ(search->ply, 0);
    EXPECT_EQ(search->pathCount, nGameMove);
    EXPECT_EQ(search->extDepth, 0);
    EXPECT_GT(search->rootPV.nCount, 0);
    EXPECT_TRUE(SameMove(search->bestMove, search->rootPV.cmMoves[0]));

    // A stop at the very first node of an iteration, or inside the first
    // root move, falls back to the previous iteration's score and line.
    for (int before : {4095, 4094}) {
        nEngineCommand = CMD_NONE;
        nEngineMode = ENGINE_ANALYZING;
        LoadGame(fen);
        Deepen(3);
        const int score = search->prevEval;
        const PV line = search->rootPV;
        nEngineMode = ENGINE_THINKING;
        search->nodes = before;
        nThinkStart = GetTickCount() - 1000;
        EXPECT_EQ(Think(search, 4), score);
        EXPECT_EQ(nEngineCommand, CMD_MOVE_NOW);
        EXPECT_EQ(search->rootPV.nCount, line.nCount);
        EXPECT_TRUE(SameMove(search->rootPV.cmMoves[0], line.cmMoves[0]));
        EXPECT_TRUE(SameMove(search->bestMove, line.cmMoves[0]));
    }
}

// The table slot of a position, whatever it holds.
HASHENTRY Slot(uint32_t sig)
{
    return HashSlotEntry(sig & (dwHashSize - 1));
}

// Iterations 1..depth - 1 in analysis, then iteration depth on a clock that
// has already run out: the search stops at its first poll, after the given
// number of nodes of that iteration. Returns the last finished iteration's score.
int StopInside(int depth, int nodes)
{
    nEngineMode = ENGINE_ANALYZING;
    nCheckNodes = 32767;
    for (int d = 1; d < depth; d++)
        Think(search, d);
    nEngineMode = ENGINE_THINKING;
    nClockRemaining = 0;
    nFischerInc = 0;
    nThinkTime = 0;
    nThinkStart = GetTickCount() - 1000;
    nPonderTime = 0;
    search->nodes = 32768 - nodes;
    const int finished = search->prevEval;
    Think(search, depth);
    EXPECT_EQ(nEngineCommand, CMD_MOVE_NOW);
    return finished;
}

// For positions without a mate within reach: no entry may claim one.
void ExpectNoMateScores()
{
    for (uint32_t i = 0; i < dwHashSize; i++) {
        const HASHENTRY e = HashSlotEntry(i);
        if (e.nBound) {
            ASSERT_LE(std::abs(e.nValue), 10000) << "slot " << i;
        }
    }
}

TEST_F(Search, AStopStoresNothingWhileTheSearchUnwinds)
{
    const char* fen = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
    for (int nodes : {300, 5000, 20000}) {
        SCOPED_TRACE(nodes);
        // The root keeps the entry of its last finished iteration.
        ClearHash();
        LoadGame(fen);
        const int finished = StopInside(7, nodes);
        const uint32_t root = BoardSignature(ptGameBoard);
        const HASHENTRY entry = Slot(root);
        EXPECT_EQ(entry.dwKey, root);
        EXPECT_EQ(entry.nHashDepth, 6);
        EXPECT_EQ(entry.nBound, HASH_EXACT);
        EXPECT_EQ(entry.nValue, finished);
        ExpectNoMateScores();
        nEngineCommand = CMD_NONE;
    }
    // The same stop in an iteration searched with the full window.
    ClearHash();
    LoadGame(fen);
    nEngineMode = ENGINE_THINKING;
    search->prevEval = NO_EVAL;
    nClockRemaining = 0;
    nThinkStart = GetTickCount() - 1000;
    search->nodes = 32768 - 3000;
    Think(search, 5);
    ASSERT_EQ(nEngineCommand, CMD_MOVE_NOW);
    ExpectNoMateScores();
    nEngineCommand = CMD_NONE;

    // What the next search reads: after the stop, b4c4 h5h7, the shallow
    // iterations agree with those of a search that was never stopped.
    std::vector<std::pair<int, int>> clean, stopped;
    for (bool stop : {false, true}) {
        ClearHash();
        ClearHistory(search);
        LoadGame(fen);
        if (stop)
            StopInside(7, 20000);
        nEngineCommand = CMD_NONE;
        PlayGameMove(Sq("b4"), Sq("c4"));
        PlayGameMove(Sq("h5"), Sq("h7"));
        ClearHistory(search);
        nEngineMode = ENGINE_ANALYZING;
        auto& lines = stop ? stopped : clean;
        for (int d = 1; d <= 4; d++) {
            Think(search, d);
            lines.emplace_back(search->prevEval, search->bestMove.nFrom * 256 + search->bestMove.nTo);
        }
    }
    EXPECT_EQ(stopped, clean);
}

TEST_F(Search, TheTableKeepsTheScoreTheNodeReturns)
{
    // The last move searched, a king step, repeats an earlier position of the
    // game: it scores 0, below what the rook reaches. The node's entry holds
    // the node's own result: the best score, or alpha when nothing reached it.
    const char* fen = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
    LoadGame(fen);
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0;
    GenerateOnlyLegalMoves(ptGameBoard, list, &count, nGameSideToMove, 0);
    const CHESSMOVE last = list[count - 1];
    ASSERT_EQ(last.nFrom, Sq("e1"));
    PlayGameMove(last.nFrom, last.nTo);
    PlayGameMove(Sq("e8"), Sq("d8"));
    PlayGameMove(last.nTo, last.nFrom);
    PlayGameMove(Sq("d8"), Sq("e8"));
    const uint32_t node = BoardSignature(ptGameBoard);

    struct Case {
        int alpha, beta;
        uint8_t bound;
    };
    for (const Case& c : {Case{-32768, 32768, HASH_EXACT}, Case{1500, 1501, HASH_UPPER}}) {
        SCOPED_TRACE(c.alpha);
        ClearKillers(search, 0);
        dwInitialPosSignature = 0;  // the search takes it from the game as it starts
        Think(search, 1);
        ClearHash();
        search->ply = 1;  // a node below the root
        PV pv{};
        const int score = AlphaBeta(search, 1, c.alpha, c.beta, &pv, 0);
        search->ply = 0;
        EXPECT_GT(score, 300);
        const HASHENTRY entry = Slot(node);
        EXPECT_EQ(entry.dwKey, node);
        EXPECT_EQ(entry.nBound, c.bound);
        EXPECT_EQ(entry.nValue, score);
        if (c.bound == HASH_EXACT) {
            EXPECT_EQ(pv.cmMoves[0].nFrom, Sq("a1"));
        }
    }
}

TEST_F(Search, AnAbortDropsTheIteration)
{
    LoadGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Deepen(3);
    const int score = search->prevEval;
    const CHESSMOVE best = search->bestMove;
    nEngineCommand = CMD_ABORT;
    EXPECT_EQ(Think(search, 4), 0);
    EXPECT_EQ(search->prevEval, score);
    EXPECT_TRUE(SameMove(search->bestMove, best));
    EXPECT_EQ(search->bestMove.dwSignature, best.dwSignature);
    EXPECT_EQ(search->ply, 0);
}

TEST_F(Search, AVeryLongGameRecordNeverOverrunsThePath)
{
    // The record is nearly full: the path may use only what is left of it.
    for (int played : {480, 510, 511}) {
        SCOPED_TRACE(played);
        LoadGame("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
        for (int i = 0; i < played; i++)
            cmGameMoveList[i] = Move(0, 0);
        nGameMove = played;
        Deepen(4);
        EXPECT_GT(search->rootPV.nCount, 0);
        EXPECT_LE(played + search->rootPV.nCount, MAX_GAME_MOVES);
        EXPECT_LE(played + search->maxPly, MAX_GAME_MOVES);
        EXPECT_EQ(search->pathCount, played);
    }
    nGameMove = 0;
}

// Enters a command line through the driver, as the command loop does.
void Enter(const std::string& text)
{
    snprintf(line, sizeof line, "%s\n", text.c_str());
    snprintf(command, sizeof command, "%s", text.substr(0, text.find(' ')).c_str());
    HandleCommand();
}

// A game longer than the record (LongGame.h) keeps its last plies: searched
// at its end, it gives the very tree of a short game from the position before
// its last pawn move, repetition draws and all.
TEST_F(Search, ALongGameSearchesAsAShortOneWithTheSameLastPlies)
{
    const LongGame game = MakeLongGame();
    const size_t last = game.pawnMoves.back();
    struct Result {
        int score, nodes, recorded;
        std::vector<uint32_t> signatures;  // of the plies from the last pawn move on
        std::string line;
    };
    char before[128] = "";
    // Plays the game from fen, White's moves from the first index on, and
    // searches its end.
    auto playAndSearch = [&](const std::string& fen, size_t first) {
        nEngineMode = ENGINE_IDLE;
        bXboard = 1;
        testing::internal::CaptureStdout();
        Enter("setboard " + fen);
        for (size_t i = first; i < game.white.size(); i++) {
            if (i == last)
                BoardToForsythe(ptGameBoard, nGameSideToMove, 0, before);
            Enter(game.white[i]);
            Enter(game.black[i]);
        }
        testing::internal::GetCapturedStdout();
        bXboard = 0;
        Result r;
        r.recorded = nGameMove;
        const int plies = static_cast<int>(2 * (game.white.size() - last));
        for (int i = std::max(nGameMove - plies, 0); i < nGameMove; i++)
            r.signatures.push_back(cmGameMoveList[i].dwSignature);
        nEngineMode = ENGINE_ANALYZING;
        r.score = Deepen(6);
        r.nodes = search->nodes;
        char text[16];
        for (int i = 0; i < search->rootPV.nCount; i++)
            r.line += std::string(MoveToString(text, &search->rootPV.cmMoves[i], 0)) + " ";
        return r;
    };
    const Result played = playAndSearch(kShuttleFen, 0);
    const Result shortGame = playAndSearch(before, last);
    EXPECT_EQ(played.recorded, 460);
    EXPECT_EQ(shortGame.recorded, 2 * static_cast<int>(game.white.size() - last));
    EXPECT_EQ(played.signatures, shortGame.signatures);
    EXPECT_EQ(played.score, shortGame.score);
    EXPECT_EQ(played.nodes, shortGame.nodes);
    EXPECT_EQ(played.line, shortGame.line);
    // The plies before count: the final position alone has a tree of its own.
    char end[128];
    BoardToForsythe(ptGameBoard, nGameSideToMove, 0, end);
    const Result alone = playAndSearch(end, game.white.size());
    EXPECT_NE(alone.nodes, played.nodes);
}

TEST_F(Search, MatingLineFollowsChecksBeyondTheNominalDepth)
{
    // Mate in 3 by checks only: found at depth 3 thanks to the extensions.
    LoadGame("r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1");
    EXPECT_EQ(Deepen(3), 32762);
}

// Quiescence searches of the game position from Think's state: counts the
// nodes of one call and returns its score.
struct QuiesceRun {
    int score, nodes;
    PV pv;
};

QuiesceRun RunQuiesce(int alpha, int beta, int quiesceDepth, unsigned char recaptureSquare)
{
    QuiesceRun r{};
    r.pv.nCount = 7;  // anything: the call must set it
    search->quiesceDepth = quiesceDepth;
    const int before = search->nodes;
    r.score = Quiesce(search, alpha, beta, &r.pv, recaptureSquare);
    r.nodes = search->nodes - before;
    return r;
}

// Static score for the side to move, and after one capture (same view).
int StaticScore()
{
    search->eval.pawnsDirty = 1;
    return Evaluate(&search->eval, search->board, search->side, -32768, 32768);
}

int StaticAfter(int from, int to)
{
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0;
    GenerateOnlyLegalMoves(search->board, list, &count, search->side, 1);
    for (int i = 0; i < count; i++)
        if (list[i].nFrom == from && list[i].nTo == to) {
            MakeMove(&list[i], search->board);
            search->side ^= 0x30;
            const int v = -StaticScore();
            UnMakeMove(&list[i], search->board);
            search->side ^= 0x30;
            search->eval.pawnsDirty = 1;
            return v;
        }
    ADD_FAILURE() << "no capture " << from << "-" << to;
    return 0;
}

TEST_F(Search, QuiescenceStandsPatAndPromotesOnlyToAQueen)
{
    LoadGame("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    Think(search, 1);
    const int s = StaticScore();
    // At or above beta: the static score, no moves, an empty line.
    QuiesceRun r = RunQuiesce(-32768, s - 1, 0, 255);
    EXPECT_EQ(r.score, s - 1);
    EXPECT_EQ(r.nodes, 1);
    EXPECT_EQ(r.pv.nCount, 0);
    // Of the four promotions only the queen is tried, even deep in a capture
    // sequence that is otherwise restricted to recaptures.
    for (int depth : {0, 4}) {
        r = RunQuiesce(-32768, 32768, depth, 0x33);
        EXPECT_EQ(r.nodes, 2);
        ASSERT_EQ(r.pv.nCount, 1);
        EXPECT_EQ(r.pv.cmMoves[0].wFlags & (MF_PROMOTION | MF_PROMOTED_TYPE), MF_PROMOTION | QUEEN);
        EXPECT_GT(r.score, s + 700);
    }
    // No capture and no promotion: the static score, limited to the window.
    LoadGame("4k3/8/8/8/8/8/1P6/4K3 w - - 0 1");
    Think(search, 1);
    r = RunQuiesce(-32768, 32768, 0, 255);
    EXPECT_EQ(r.score, StaticScore());
    EXPECT_EQ(r.pv.nCount, 0);
    EXPECT_EQ(RunQuiesce(r.score + 50, r.score + 100, 0, 255).score, r.score + 50);
}

TEST_F(Search, QuiescenceSkipsHopelessCapturesAndLateNonRecaptures)
{
    // exd5 wins a knight first; then Nxa5 cannot lift the score by enough
    // (best - 410 <= score < best - 300): it is searched only when Black keeps
    // at most 1000 of material after it.
    struct Case {
        const char* fen;
        int nodes;
    };
    const Case cases[] = {
        {"4k2q/8/8/p2n4/4P3/1N6/8/4K3 w - - 0 1", 2},  // Black keeps 1210: skipped
        {"4k2r/8/8/p2n4/4P3/1N6/8/4K3 w - - 0 1", 3},  // Black keeps 810: searched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        LoadGame(c.fen);
        Think(search, 1);
        const int s = StaticScore();
        const int gain = StaticAfter(0x44, 0x33) - s;
        ASSERT_GT(gain, 300);
        ASSERT_LE(gain, 410);
        const QuiesceRun r = RunQuiesce(-32768, 32768, 0, 255);
        EXPECT_EQ(r.nodes, c.nodes);
        EXPECT_EQ(r.score, s + gain);
        ASSERT_EQ(r.pv.nCount, 1);
        EXPECT_EQ(r.pv.cmMoves[0].nTo, 0x33);
    }
    // From the fifth capture of a sequence on, only recaptures on the last
    // square are searched; the first four captures are free.
    LoadGame("4k2q/8/8/p2n4/4P3/1N6/8/4K3 w - - 0 1");
    Think(search, 1);
    const int s = StaticScore();
    QuiesceRun r = RunQuiesce(-32768, 32768, 3, 0x30);
    EXPECT_EQ(r.score, StaticAfter(0x44, 0x33));
    r = RunQuiesce(-32768, 32768, 4, 0x30);
    EXPECT_EQ(r.score, StaticAfter(0x51, 0x30));
    EXPECT_EQ(r.nodes, 2);
    r = RunQuiesce(-32768, 32768, 4, 0x33);
    EXPECT_EQ(r.score, StaticAfter(0x44, 0x33));
    EXPECT_GT(r.score, s);
}

// The root's lines of one iteration, as the search reports them: the score
// and the bound as a thinking line marks it ('?' at most, '!' at least).
std::vector<std::pair<int, char>> reportedLines;

void RecordLine(const SEARCHREPORT& r)
{
    const char mark = r.bound == ScoreBound::UPPER ? '?' : r.bound == ScoreBound::LOWER ? '!' : ' ';
    reportedLines.emplace_back(r.score, mark);
}

std::vector<std::pair<int, char>> RootLines(int iteration)
{
    reportedLines.clear();
    const SEARCHHOOKS saved = searchHooks;
    searchHooks.report = RecordLine;
    Think(search, iteration);
    searchHooks = saved;
    return reportedLines;
}

TEST_F(Search, AspirationWindowsWidenOnceThenOpenFully)
{
    // A fail-hard root shows the bound it failed on with its first move.
    LoadGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Think(search, 1);
    const int s = search->prevEval;
    Think(search, 2);
    const int truth = search->prevEval;
    ASSERT_LT(std::abs(truth - s), 40);

    struct Case {
        int prev;
        char marker;
        int first, second;
    };
    const Case cases[] = {
        {truth + 500, '?', truth + 460, truth + 350},      // fail low: alpha - 40, then - 110
        {truth - 500, '!', truth - 460, truth - 350},      // fail high: beta + 40, then + 110
        {-32750, '!', -32710, -32600},                     // window -32768 .. -32710
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prev);
        ClearHash();
        LoadGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        Think(search, 1);
        search->prevEval = c.prev;
        const auto lines = RootLines(2);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], std::make_pair(c.first, c.marker));
        auto second = std::find_if(lines.begin() + 1, lines.end(), [&](const auto& l) { return l.second != ' '; });
        ASSERT_NE(second, lines.end());
        EXPECT_EQ(*second, std::make_pair(c.second, c.marker));
        // The full-window search finds the true score and shows no marker.
        EXPECT_EQ(lines.back().second, ' ');
        EXPECT_EQ(search->prevEval, truth);
    }
}

}  // namespace
