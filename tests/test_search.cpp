// test_search.cpp - move ordering, the clock test, and searches of known
// positions: mates, stalemate, repetitions, stops.
#include <gtest/gtest.h>

#include <vector>

#include "Eval.h"
#include "FEN.h"
#include "Hash.h"
#include "MoveGen.h"
#include "Platform.h"
#include "Tarquen.h"
#include "Think.h"

namespace {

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
        ClearHistory();
        ClearKillers(0);
        nEvalPly = 3;
    }
    void TearDown() override { nEvalPly = 0; }
};

TEST_F(Ordering, CaptureThenKillersThenQuietMoves)
{
    const CHESSMOVE quiet = Move(0x64, 0x54);
    const CHESSMOVE killer = Move(0x76, 0x55);
    const CHESSMOVE second = Move(0x71, 0x52);
    const CHESSMOVE capture = Move(0x44, 0x33, MF_CAPTURE, 0x20003C);
    UpdateKiller(3, &killer, 50);
    UpdateKiller(3, &second, 20);
    cmHistory[0x64][0x54] = 5000;  // history lifts a quiet move, never over a killer
    std::vector<CHESSMOVE> list = {quiet, second, killer, capture};
    ScoreMoves(list.data(), 4);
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
    UpdateKiller(3, &k, 10);
    // A checking quiet move equal to the killer gets exactly the killer score;
    // a capture or a PV move keeps its own, higher score.
    CHESSMOVE list[3] = {Move(0x62, 0x42, 0, 0x100000), Move(0x62, 0x42, 0, 0x400000), Move(0x62, 0x42)};
    ScoreMoves(list, 3);
    EXPECT_EQ(list[0].nScore, 0x200002);
    EXPECT_EQ(list[1].nScore, 0x400000);
    EXPECT_EQ(list[2].nScore, 0x200002);
    // Both slots holding the same move: the second slot's score wins.
    cmKillers[3][1].move = cmKillers[3][0].move;
    CHESSMOVE again = Move(0x62, 0x42);
    ScoreMoves(&again, 1);
    EXPECT_EQ(again.nScore, 0x200001);
    // Killers of another ply do not count; empty slots match nothing.
    nEvalPly = 4;
    CHESSMOVE other = Move(0x62, 0x42);
    ScoreMoves(&other, 1);
    EXPECT_EQ(other.nScore, 0);
    ScoreMoves(&other, 0);  // no moves: nothing happens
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
    UpdateKiller(3, &a, 100);
    UpdateKiller(3, &b, 50);
    UpdateKiller(3, &c, 200);
    EXPECT_TRUE(SameMove(cmKillers[3][0].move, c));
    EXPECT_EQ(cmKillers[3][0].score, 200);
    EXPECT_TRUE(SameMove(cmKillers[3][1].move, a));
    EXPECT_EQ(cmKillers[3][1].score, 100);
    UpdateKiller(3, &d, 100);  // not above either score
    EXPECT_TRUE(SameMove(cmKillers[3][1].move, a));
    UpdateKiller(3, &a, 500);  // the identical record again changes nothing
    EXPECT_TRUE(SameMove(cmKillers[3][0].move, c));
    EXPECT_EQ(cmKillers[3][1].score, 100);
    CHESSMOVE a2 = a;  // the same move made from another position is a new record
    a2.dwSignature = 0x1234;
    UpdateKiller(3, &a2, 500);
    EXPECT_EQ(cmKillers[3][0].move.dwSignature, 0x1234u);
    EXPECT_EQ(cmKillers[3][1].score, 200);
    // Resetting scores keeps the moves; a full clear empties them.
    ClearKillers(1);
    EXPECT_EQ(cmKillers[3][0].score, -32768);
    EXPECT_TRUE(SameMove(cmKillers[3][0].move, a));
    UpdateKiller(3, &d, -100);
    EXPECT_TRUE(SameMove(cmKillers[3][0].move, d));
    ClearKillers(0);
    EXPECT_EQ(cmKillers[3][0].move.nTo, 0);
    EXPECT_EQ(cmKillers[3][1].score, -32768);
}

TEST_F(Ordering, HistoryHalvesTheWholeTableWhenOneCounterOverflows)
{
    cmHistory[0x64][0x44] = 0xFFFFF - 3;
    cmHistory[0x10][0x20] = 7;
    cmHistory[0x11][0x21] = -7;
    const CHESSMOVE m = Move(0x64, 0x44);
    UpdateHistory(&m, 1);  // exactly the limit: no halving
    EXPECT_EQ(cmHistory[0x64][0x44], 0xFFFFF - 2);
    UpdateHistory(&m, 2);  // above the limit: everything halves once
    EXPECT_EQ(cmHistory[0x64][0x44], (0xFFFFF + 2) / 2);
    EXPECT_EQ(cmHistory[0x10][0x20], 3);
    EXPECT_EQ(cmHistory[0x11][0x21], -3);
    // However often a quiet move is rewarded, it stays below the killers.
    for (int i = 0; i < 2000; i++) {
        UpdateHistory(&m, 49);
        ASSERT_LE(cmHistory[0x64][0x44], 0xFFFFF);
    }
    ClearHistory();
    EXPECT_EQ(cmHistory[0x64][0x44], 0);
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
        bKeepThinking = 0;
        nPrevEval = 40;
        nCurEval = NO_EVAL;
        prevDepthPV = PV{};
        prevDepthPV.nCount = 1;
    }
    void TearDown() override
    {
        nEngineMode = ENGINE_IDLE;
        nClockRemaining = 0;
        nThinkTime = 1000;
        nPrevEval = nCurEval = NO_EVAL;
        prevDepthPV = PV{};
    }
    static int At(uint32_t elapsed)
    {
        nThinkStart = GetTickCount() - elapsed;
        return CheckTimeRemaining();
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
        nPrevEval = c.prev;
        nCurEval = c.cur;
        EXPECT_EQ(At(500), 1);
        EXPECT_EQ(At(c.goesOnAt), 1);
        EXPECT_EQ(At(c.stopsAt), 0);
    }
}

TEST_F(Clock, FailingRootAndMissingLineAndPonderTime)
{
    // No line yet in this iteration: stop only with a line to fall back on.
    EXPECT_EQ(At(1500), 0);
    prevDepthPV.nCount = 0;
    EXPECT_EQ(At(1500), 1);
    EXPECT_EQ(At(25100), 0);
    // A failing root ignores the soft limit but not the hard one.
    nCurEval = 40;
    bKeepThinking = 1;
    EXPECT_EQ(At(20000), 1);
    EXPECT_EQ(At(25100), 0);
    bKeepThinking = 0;
    // Pondered time before a hit does not count.
    nPonderTime = 5000;
    EXPECT_EQ(At(5900), 1);
    EXPECT_EQ(At(6100), 0);
    // The increment raises the hard limit.
    nPonderTime = 0;
    nFischerInc = 20000;
    bKeepThinking = 1;
    EXPECT_EQ(At(29900), 1);
    EXPECT_EQ(At(30100), 0);
}

TEST_F(Clock, PonderingAndAnalysisHaveNoLimit)
{
    nClockRemaining = 0;
    nCurEval = 35;
    for (int mode : {ENGINE_PONDERING, ENGINE_ANALYZING}) {
        nEngineMode = mode;
        EXPECT_EQ(At(1000000), 1);
    }
    nEngineMode = ENGINE_THINKING;  // no clock yet: the first poll stops
    EXPECT_EQ(At(1), 0);
}

TEST_F(Clock, ClockAtOrBelowZeroNeverWrapsIntoEndlessThinking)
{
    bKeepThinking = 1;
    // "time 100": 1000 ms are left, less the 2000 ms reserve; the unsigned
    // clock wraps, but a quarter of the real second stays the limit.
    nClockRemaining = static_cast<uint32_t>(-1000);
    nThinkTime = nClockRemaining / 60;
    EXPECT_EQ(At(200), 1);
    EXPECT_EQ(At(300), 0);
    nFischerInc = 2700;  // even with an increment
    EXPECT_EQ(At(300), 0);
    // A clock reported at or below zero: nothing left, stop at once.
    nFischerInc = 0;
    nClockRemaining = static_cast<uint32_t>(-2000);
    EXPECT_EQ(At(5), 0);
    // Exactly the reserve left: the ordinary rule, at most a quarter of 2 s.
    nClockRemaining = 0;
    nFischerInc = 2700;
    EXPECT_EQ(At(400), 1);
    EXPECT_EQ(At(600), 0);
}

}  // namespace
