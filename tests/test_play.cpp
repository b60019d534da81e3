// SPDX-License-Identifier: GPL-3.0-or-later
// test_play.cpp - the search seen through the real engine binary, as an
// interface sees it: legal moves in every kind of position, mates played and
// claimed, the engine's own end of game, "?" stopping a long think, and the
// hard time limit of a short clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineProcess.h"
#include "FEN.h"
#include "MoveGen.h"
#include "PositionSetup.h"
#include "Game.h"
#include "Input.h"
#include "Options.h"
#include "Tarquen.h"

namespace {

// An engine set up on a position with a short clock (about 130 ms a move).
struct Player {
    EngineProcess engine{{"hash=4"}};  // a small table starts quickly

    explicit Player(const char* fen, int clockCs = 1000)
    {
        engine.Send("xboard\nprotover 2\nnew\nforce\nlevel 0 5 0\nnopost\n");
        engine.Send(std::string("setboard ") + fen + "\n");
        engine.Send("time " + std::to_string(clockCs) + "\notim " + std::to_string(clockCs) + "\ngo\n");
    }

    // The move of the next "move " line, or "" when none comes in time.
    std::string NextMove(int timeoutMs = 60000)
    {
        const uint32_t start = GetTickCount();
        for (;;) {
            const std::string& out = engine.Output();
            const size_t at = out.find("\nmove ", searched_);
            const size_t end = at == std::string::npos ? at : out.find('\n', at + 6);
            if (end != std::string::npos) {
                searched_ = end;
                return out.substr(at + 6, end - at - 6);
            }
            if (static_cast<int>(GetTickCount() - start) > timeoutMs)
                return "";
            engine.Drain(20);
        }
    }

    // Whether the engine has said text (at any time), waiting up to timeoutMs.
    bool Said(const std::string& text, int timeoutMs = 10000)
    {
        const uint32_t start = GetTickCount();
        while (engine.Output().find(text) == std::string::npos) {
            if (static_cast<int>(GetTickCount() - start) > timeoutMs)
                return false;
            engine.Drain(20);
        }
        return true;
    }

private:
    size_t searched_ = 0;
};

TEST(Play, GoAnswersWithALegalMoveInEveryKindOfPosition)
{
    const char* positions[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",             // start
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",  // middle game, Black
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",         // en passant
        "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",                                      // castling
        "8/1P6/8/8/8/2k5/8/4K3 w - - 0 1",                                       // promotion
        "4k3/8/8/8/1b6/8/3P4/4K3 w - - 0 1",                                     // in check
        "7k/8/8/8/8/8/6q1/K7 w - - 0 1",                                         // few moves
        "8/8/8/4k3/8/8/4K3/8 w - - 0 1",                                         // bare kings
        "4k3/8/8/8/8/8/1r6/K6q w - - 0 1",                                       // single legal move
        "4k3/8/8/8/8/8/3r4/q3K3 w - - 0 1",                                      // single reply, capture
    };
    for (const char* fen : positions) {
        SCOPED_TRACE(fen);
        const std::vector<std::string> legal = LegalMoves(fen);
        ASSERT_FALSE(legal.empty());
        Player p(fen);
        const std::string move = p.NextMove();
        EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << "move '" << move << "'";
    }
}

TEST(Play, ForcedMatesArePlayedToTheEndAndClaimed)
{
    struct Case {
        const char* fen;
        const char* claim;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "1-0 {Checkmate}"},
        {"8/8/8/8/8/5k2/7r/5K2 b - - 0 1", "0-1 {Checkmate}"},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", "1-0 {Checkmate}"},
        {"6k1/8/8/5K2/8/8/8/R7 w - - 0 1", "1-0 {Checkmate}"},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "0-1 {Checkmate}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        BOARD board;
        uint8_t side = WHITE;
        ASSERT_TRUE(LoadPosition(c.fen, board, &side));
        // An hour on the clock: each think ends when it has seen the mate
        // (twice), not when a slow build runs out of time before the depth
        // that shows it.
        Player p(c.fen, 360000);
        // Play the engine's moves and answer each with the first legal reply
        // until the mate; a forced mate in three needs at most three moves.
        int engineMoves = 0;
        for (; engineMoves < 3; engineMoves++) {
            const std::string move = p.NextMove();
            ASSERT_FALSE(move.empty()) << p.engine.Output();
            CHESSMOVE list[MAX_MOVES];
            uint16_t count = 0;
            GenerateOnlyLegalMoves(board, list, &count, side, 0);
            int found = -1;
            for (int i = 0; i < count; i++)
                if (MoveText(list[i]) == move)
                    found = i;
            ASSERT_GE(found, 0) << "illegal " << move;
            MakeMove(&list[found], board);
            side ^= 0x30;
            GenerateOnlyLegalMoves(board, list, &count, side, 0);
            if (count == 0)
                break;
            const std::string reply = MoveText(list[0]);
            MakeMove(&list[0], board);
            side ^= 0x30;
            p.engine.Send("time 360000\notim 360000\n" + reply + "\n");
        }
        ASSERT_LT(engineMoves, 3) << "no mate after three moves";
        EXPECT_TRUE(KingInDanger(board, side));
        EXPECT_TRUE(p.Said(c.claim)) << p.engine.Output();
    }
}

TEST(Play, TheEngineWithoutMovesReportsItsEnd)
{
    struct Case {
        const char* fen;
        const char* says;
    };
    const Case cases[] = {
        {"7k/5Q2/5K2/8/8/8/8/8 b - - 0 1", "1/2-1/2 {Stalemate}"},
        {"R6k/8/6K1/8/8/8/8/8 b - - 0 1", "I lost"},
        {"k7/8/8/8/8/8/1r6/K1q5 w - - 0 1", "I lost"},
        {"7k/8/8/8/8/8/5q2/7K w - - 0 1", "1/2-1/2 {Stalemate}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Player p(c.fen);
        EXPECT_TRUE(p.Said(c.says, 20000)) << p.engine.Output();
        EXPECT_EQ(p.engine.Output().find("\nmove "), std::string::npos);
    }
}

TEST(Play, QuestionMarkMovesAtOnceDuringALongThink)
{
    // About four minutes of budget; "?" must end the think long before.
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const std::vector<std::string> legal = LegalMoves(fen);
    Player p(fen, 1000000);
    p.engine.Drain(500);
    EXPECT_EQ(p.engine.Output().find("\nmove "), std::string::npos);
    p.engine.Send("?\n");
    const std::string move = p.NextMove(30000);
    EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << "move '" << move << "'";
}

TEST(Play, ClockValuesAroundTheMarginGiveTheHardLimit)
{
    // "level 0 0 5": 4.5 s of the increment count, so the soft budget is
    // always longer and the hard limit ends every think. The engine counts on
    // its clock less 2 s, or on half of it when that is more; below 4 s the
    // increment, which only comes after the move, must not carry the think
    // past a quarter of the real clock. The soft budget is above 4 s in
    // every case: a move before it shows the hard limit, whatever delay a
    // busy machine adds to the move.
    struct Case {
        int clockCs, limitMs;
    };
    const Case cases[] = {
        {0, 0}, {100, 250}, {199, 497}, {200, 500}, {201, 502}, {399, 997}, {400, 1625},
    };
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const std::vector<std::string> legal = LegalMoves(fen);
    EngineProcess engine{{"hash=4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clockCs);
        engine.Send(std::string("xboard\nnew\nforce\nlevel 0 0 5\nnopost\nsetboard ") + fen + "\neval\n");
        ASSERT_TRUE(engine.WaitFor("static evaluation", 30000));
        engine.Take();
        const std::string clock = std::to_string(c.clockCs);
        const uint32_t start = GetTickCount();
        engine.Send("time " + clock + "\notim " + clock + "\ngo\n");
        ASSERT_TRUE(engine.WaitForLine("\nmove ", 30000));
        const int elapsed = static_cast<int>(GetTickCount() - start);
        const std::string out = engine.Take();
        const size_t at = out.find("\nmove ") + 6;
        const std::string move = out.substr(at, out.find('\n', at) - at);
        EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << "move '" << move << "'";
        EXPECT_GE(elapsed, c.limitMs - 20);
        EXPECT_LT(elapsed, 4000);
    }
}

}  // namespace
