// SPDX-License-Identifier: GPL-3.0-or-later
// Static evaluation: exact scores of small positions, the terms isolated as
// differences between two positions, the king-and-pawn verdicts, the draw
// rules, and two properties over positions from random play: colour symmetry
// and results inside the caller's window; what a score means as win, draw
// and loss chances.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Eval.h"
#include "FEN.h"
#include "MoveGen.h"
#include "Think.h"
#include "Wdl.h"

namespace {

// The board the tests evaluate, its side to move, and the evaluation's memory.
BOARD evalBoard;
uint8_t evalSide = WHITE;
EVALSTATE evalState;

constexpr int FULL_LO = -32768;
constexpr int FULL_HI = 32768;

// A loaded position with its material counters, so it can be put back on the
// search board at will.
struct Position {
    BOARD board;
    uint8_t side;

    void Apply() const
    {
        std::memcpy(evalBoard, board, sizeof(BOARD));
        evalSide = side;
        evalState.pawnsDirty = 1;
    }

    static Position Capture()
    {
        Position p;
        std::memcpy(p.board, evalBoard, sizeof(BOARD));
        p.side = evalSide;
        return p;
    }

    // Top to bottom, colours swapped, the other side to move.
    Position Mirrored() const
    {
        Position m{};
        for (int sq = 0; sq < 128; sq++) {
            if (!OnBoard(sq))
                continue;
            uint8_t piece = board[sq];
            m.board[sq ^ 0x70] = piece ? static_cast<uint8_t>(piece ^ 0x30) : 0;
        }
        m.board[KING_SQ] = board[KING_SQ + 1] ^ 0x70;
        m.board[KING_SQ + 1] = board[KING_SQ] ^ 0x70;
        m.board[EP_SQ] = board[EP_SQ] == NO_SQUARE ? NO_SQUARE : board[EP_SQ] ^ 0x70;
        int c = board[CASTLE_STATUS];
        m.board[CASTLE_STATUS] = static_cast<uint8_t>(((c & 3) << 2) | ((c >> 2) & 3));
        m.board[CHECK_FLAG] = board[CHECK_FLAG];
        m.board[FIFTY] = board[FIFTY];
        SetMenWords(m.board);
        m.side = static_cast<uint8_t>(side ^ 0x30);
        return m;
    }
};

Position Load(const std::string& fen)
{
    uint8_t side = WHITE;
    int32_t rc = ForsytheToBoard(fen.c_str(), evalBoard, &side, nullptr);
    EXPECT_EQ(0, rc) << fen;
    evalSide = side;
    evalState.pawnsDirty = 1;
    return Position::Capture();
}

int Eval(const std::string& fen, int alpha = FULL_LO, int beta = FULL_HI)
{
    Load(fen).Apply();
    return Evaluate(&evalState, evalBoard, evalSide, alpha, beta);
}

struct ScoreCase {
    const char* fen;
    int expected;
};

// Exact totals, worked out term by term.
TEST(Evaluate, ExactScores)
{
    const ScoreCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 0},
        // Both kings stuck in the centre with queens on: the penalties cancel.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq - 0 1", -40},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b kq - 0 1", 40},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", 40},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kkq - 0 1", 0},
        // Without queens the king may stay in the centre.
        {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w kq - 0 1", 0},
        // Black's bishops both on dark squares: White +20 for the pair, +1 from the tables.
        {"rbnqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 21},
        // Doubled c-pawns: only the front one scores as passed; -20 doubled, +75 Black has no pawn.
        {"4k3/8/8/8/8/2P5/2P5/4K3 w - - 0 1", 268},
        {"4k3/8/8/8/8/2P5/2P5/4K3 b - - 0 1", -268},
        {"4k3/2p5/2p5/8/8/8/8/4K3 b - - 0 1", 268},
        {"4k3/8/8/8/2P5/2P5/2P5/4K3 w - - 0 1", 351},
        {"4k3/2p5/8/8/8/2P5/2P5/4K3 w - - 0 1", 60},
        {"4k3/2p5/8/8/2P5/2P5/2P5/4K3 w - - 0 1", 133},
        // a2 is weak (b3 stands in front of it), b3 is not.
        {"4k3/8/8/8/8/1P6/P7/4K3 w - - 0 1", 302},
        // Passed pawn race: the Black king on a1 cannot catch e6 (doubled score) ...
        {"8/8/4P3/8/8/7r/8/k3K3 w - - 0 1", -244},
        {"8/8/4P3/8/8/7r/8/k3K3 b - - 0 1", 244},
        // ... on d7 it can.
        {"8/3k4/4P3/8/8/7r/8/4K3 w - - 0 1", -291},
        {"8/3k4/4P3/8/8/7r/8/4K3 b - - 0 1", 291},
        // King and rook against king: corner the bare king, bring the kings together.
        {"8/8/8/3k4/8/8/8/R3K3 w - - 0 1", 468},
        {"8/8/8/3k4/8/8/8/R3K3 b - - 0 1", -468},
        {"k7/8/1K6/8/8/8/8/R7 w - - 0 1", 634},
        // King and pawn against king won: +500 on top of the position.
        {"8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", 649},
        {"8/4k3/8/4K3/4P3/8/8/8 b - - 0 1", -649},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Eval(c.fen)) << c.fen;
}

// Positions that are drawn whatever the window's position relative to 0.
TEST(Evaluate, DrawRules)
{
    const char* draws[] = {
        "8/8/8/4k3/8/8/8/4K3 w - - 0 1",      // bare kings
        "8/8/8/4k3/8/8/8/2B1K3 w - - 0 1",    // lone bishop
        "8/8/8/4k3/8/8/8/4KN2 b - - 0 1",     // lone knight
        "8/8/8/4k3/2n5/8/8/4K3 w - - 0 1",    // lone Black knight
        "8/8/8/4k3/8/8/8/1N2KN2 w - - 0 1",   // two knights
        "8/8/8/4k3/2nn4/8/8/4K3 b - - 0 1",   // two Black knights
        "8/8/8/4k3/2b5/8/8/4KN2 w - - 0 1",   // minor against minor
        "8/8/8/4k3/2n5/8/8/3BK3 b - - 0 1",
        "8/p7/8/4k3/8/8/8/2B1K3 w - - 0 1",   // leader with a lone bishop
        "8/p7/8/4k3/8/8/8/1N2KN2 w - - 0 1",  // leader with two knights
        "8/8/8/4k3/8/8/P7/1n2K3 b - - 0 1",   // Black leads with a lone knight
        // Rook pawn and the bishop that does not cover the promotion square.
        "1k6/8/8/P7/8/8/8/2B1K3 w - - 0 1",
        "1k6/8/8/P7/8/8/8/2B1K3 b - - 0 1",
        "k7/8/8/P7/8/8/8/2B1K3 w - - 0 1",
        "7k/8/8/7P/8/8/8/3BK3 w - - 0 1",
        "1k6/8/8/P7/P7/8/8/2B1K3 w - - 0 1",  // both pawns on the rook file
        "8/8/8/8/7p/8/6K1/2b1k3 b - - 0 1",
        "8/8/8/8/7p/8/6K1/2b1k3 w - - 0 1",
        // King and pawn against king drawn.
        "8/3k4/8/4K3/4P3/8/8/8 b - - 0 1",
        "1k6/8/8/8/P7/1K6/8/8 w - - 0 1",
    };
    for (const char* fen : draws) {
        EXPECT_EQ(0, Eval(fen)) << fen;
        // With a big material lead a window near 0 is left on material (or on
        // the scanned score) before the draw rules are reached.
        if (std::abs(Wood(evalBoard, 0) - Wood(evalBoard, 1)) > 250)
            continue;
        EXPECT_EQ(0, Eval(fen, -50, 50)) << fen;
        // A draw outside the window is bounded to it like any other score.
        EXPECT_EQ(10, Eval(fen, 10, 60)) << fen;
        EXPECT_EQ(-10, Eval(fen, -60, -10)) << fen;
    }
}

// Material that can win is not drawn by the rules above.
TEST(Evaluate, WinningMaterialIsNotDrawn)
{
    const char* wins[] = {
        "8/8/8/4k3/8/8/8/2B1KN2 w - - 0 1",   // bishop and knight
        "8/8/8/4k3/8/8/8/R3K3 w - - 0 1",     // rook
        "1k6/8/8/P7/8/8/8/3BK3 w - - 0 1",    // the bishop covers a8
        "1k6/8/8/P7/8/8/8/2N1K3 w - - 0 1",   // knight and rook pawn
        "8/8/4k3/8/P7/8/8/2B1K3 w - - 0 1",   // the bare king is far from a8
        "1k6/8/8/P7/4P3/8/8/2B1K3 w - - 0 1", // a centre pawn besides the rook pawn
        "8/8/8/4k3/P7/8/8/2B1K3 w - - 0 1",
    };
    for (const char* fen : wins)
        EXPECT_GT(Eval(fen), 100) << fen;
}

// Each term isolated as the difference between two positions that differ in
// one man only.
TEST(Evaluate, TermDifferences)
{
    struct Diff {
        const char* better;
        const char* worse;
        int delta;
        const char* what;
    };
    const Diff diffs[] = {
        // Rook files (rook on rank 4: no table value). c4 is the file of the own pawn.
        {"6k1/3p3p/8/8/R7/8/2P4P/6K1 w - - 0 1", "6k1/3p3p/8/8/2R5/8/2P4P/6K1 w - - 0 1", 30, "open file"},
        {"6k1/3p3p/8/8/6R1/8/2P4P/6K1 w - - 0 1", "6k1/3p3p/8/8/2R5/8/2P4P/6K1 w - - 0 1", 50, "open file of both kings"},
        {"6k1/3p3p/8/8/3R4/8/2P4P/6K1 w - - 0 1", "6k1/3p3p/8/8/2R5/8/2P4P/6K1 w - - 0 1", 10, "half-open file"},
        {"6k1/3p3p/8/8/7R/8/2P4P/6K1 w - - 0 1", "6k1/3p3p/8/8/2R5/8/2P4P/6K1 w - - 0 1", 0, "both sides' pawns"},
        {"1k6/3p3p/8/8/1R6/8/2P4P/6K1 w - - 0 1", "1k6/3p3p/8/8/R7/8/2P4P/6K1 w - - 0 1", 20, "file of the Black king"},
        {"1k6/3p3p/8/8/6R1/8/2P4P/6K1 w - - 0 1", "1k6/3p3p/8/8/R7/8/2P4P/6K1 w - - 0 1", 20, "file of the White king"},
        // A Black rook gains the same for Black.
        {"6k1/2p4p/8/8/2r5/8/3P3P/6K1 w - - 0 1", "6k1/2p4p/8/8/r7/8/3P3P/6K1 w - - 0 1", 30, "Black rook, open file"},
        // A knight on d5 defended by c4 that no Black pawn can chase: +12.
        {"6k1/5ppp/8/3N4/2P5/8/5PPP/6K1 w - - 0 1", "6k1/4ppp1/8/3N4/2P5/8/5PPP/6K1 w - - 0 1", 12, "knight outpost"},
        // A bishop or knight on the d- or e-file with a pawn right behind it.
        {"6k1/5ppp/8/8/4B3/3P4/5PPP/6K1 w - - 0 1", "6k1/5ppp/8/8/3B4/3P4/5PPP/6K1 w - - 0 1", 30, "bishop in front of a pawn"},
        {"6k1/5ppp/8/8/4N3/3P4/5PPP/6K1 w - - 0 1", "6k1/5ppp/8/8/3N4/3P4/5PPP/6K1 w - - 0 1", 30, "knight in front of a pawn"},
        {"6k1/5ppp/8/8/4B3/3p4/5PPP/6K1 w - - 0 1", "6k1/5ppp/8/8/3B4/3p4/5PPP/6K1 w - - 0 1", 30, "bishop in front of an enemy pawn"},
        // The d3 pawn shuts in the f1 bishop, whatever its colour.
        {"6k1/5ppp/8/8/8/3P4/6PP/2B3K1 w - - 0 1", "6k1/5ppp/8/8/8/3P4/6PP/5BK1 w - - 0 1", 30, "d3 blocks Bf1"},
        {"6k1/5ppp/8/8/8/3P4/6PP/2b3K1 w - - 0 1", "6k1/5ppp/8/8/8/3P4/6PP/5bK1 w - - 0 1", 30, "d3 blocks a Black bishop on f1"},
        // King and rook against king: nearer the corner and nearer each other is better.
        {"k7/8/1K6/8/8/8/8/R7 w - - 0 1", "8/8/8/3k4/8/8/8/R3K3 w - - 0 1", 166, "bare king cornered"},
    };
    for (const auto& d : diffs)
        EXPECT_EQ(d.delta, Eval(d.better) - Eval(d.worse)) << d.what << ": " << d.better << " vs " << d.worse;
}

// The per-pawn terms read directly, after an evaluation has built the pawn table.
TEST(Evaluate, PassedPawnTerms)
{
    struct PawnCase {
        const char* fen;
        int row, file;  // file counted from 1
        int expected;
        const char* what;
    };
    const PawnCase cases[] = {
        // The a5 passer with the Black king on a8: -80 with 10 men, normal with 11.
        {"k7/8/8/P7/8/8/1PPPPPPP/4K3 w - - 0 1", 3, 1, -80, "rook pawn, king in the corner, 10 men"},
        {"k7/8/8/P7/8/8/1PPPPPPP/4K1N1 w - - 0 1", 3, 1, 40, "rook pawn, king in the corner, 11 men"},
        // Rook behind a passer on e5 (weak -7, passed +40, 11 men).
        {"4k3/pp6/8/4P3/8/8/PPP3PP/4R1K1 w - - 0 1", 3, 5, 63, "rook behind"},
        {"4k3/pp6/8/4P3/8/4K3/PPP3PP/4R3 w - - 0 1", 3, 5, 63, "rook behind, king between"},
        {"4k3/pp6/8/4P3/8/4N3/PPP3PP/4R1K1 w - - 0 1", 3, 5, 33, "rook behind, knight between"},
        {"4k3/pp6/8/4P3/8/8/PPP3PP/3R2K1 w - - 0 1", 3, 5, 33, "rook elsewhere"},
        // The seventh rank earns another 50.
        {"3k4/4P3/8/8/8/8/PPP3PP/R5K1 w - - 0 1", 1, 5, 103, "pawn on the seventh"},
    };
    for (const auto& c : cases) {
        Eval(c.fen);
        std::memset(evalState.passed, 0, sizeof evalState.passed);
        EXPECT_EQ(c.expected, EvalWhitePawn(&evalState, c.row, c.file)) << c.what << ": " << c.fen;
    }

    // The Black side, mirrored: rook behind and the corner rule.
    Eval("4r1k1/ppp3pp/8/8/8/8/4p3/PP4K1 b - - 0 1");
    std::memset(evalState.passed, 0, sizeof evalState.passed);
    EXPECT_EQ(133, EvalBlackPawn(&evalState, 6, 5));
    Eval("4k3/ppppppp1/8/8/7p/8/8/6NK b - - 0 1");
    std::memset(evalState.passed, 0, sizeof evalState.passed);
    EXPECT_EQ(40, EvalBlackPawn(&evalState, 4, 8));
    Eval("4k3/ppppppp1/8/8/7p/8/8/7K b - - 0 1");
    std::memset(evalState.passed, 0, sizeof evalState.passed);
    EXPECT_EQ(-80, EvalBlackPawn(&evalState, 4, 8));
}

TEST(Evaluate, SamePositionTwiceGivesTheSameScore)
{
    Position p = Load("4k3/2p5/8/3P4/8/2P5/2P5/4K3 w - - 0 1");
    p.Apply();
    int first = Evaluate(&evalState, evalBoard, evalSide, FULL_LO, FULL_HI);
    EXPECT_EQ(0, evalState.pawnsDirty);
    EXPECT_EQ(first, Evaluate(&evalState, evalBoard, evalSide, FULL_LO, FULL_HI));  // pawn table reused, passed marks fresh
    evalState.pawnsDirty = 1;
    EXPECT_EQ(first, Evaluate(&evalState, evalBoard, evalSide, FULL_LO, FULL_HI));
}

// The material alone decides far outside the window, before the board is read.
TEST(Evaluate, LazyExitOnMaterial)
{
    // White is a queen up.
    Position p = Load("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    p.Apply();
    EXPECT_EQ(100, Evaluate(&evalState, evalBoard, evalSide, -100, 100));
    EXPECT_EQ(1, evalState.pawnsDirty) << "the pawn table must not be rebuilt";
    EXPECT_EQ(0, std::memcmp(p.board, evalBoard, sizeof(BOARD))) << "the counters must survive an early exit";
    p.side = BLACK;
    p.Apply();
    EXPECT_EQ(-100, Evaluate(&evalState, evalBoard, evalSide, -100, 100));
    EXPECT_EQ(1, evalState.pawnsDirty);
    // Inside the margin the board is scanned.
    p.Apply();
    int v = Evaluate(&evalState, evalBoard, evalSide, -1000, -700);
    EXPECT_GE(v, -1000);
    EXPECT_LE(v, -700);
    EXPECT_EQ(0, evalState.pawnsDirty);
}

TEST(KingAndPawn, Verdicts)
{
    struct KpkCase {
        const char* fen;
        int verdict;
        const char* what;
    };
    const KpkCase cases[] = {
        {"8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", 16, "opposition, White to move"},
        {"8/4k3/8/4K3/4P3/8/8/8 b - - 0 1", 16, "opposition, Black to move"},
        {"8/3k4/8/4K3/4P3/8/8/8 w - - 0 1", 16, "attacker takes the opposition"},
        {"8/3k4/8/4K3/4P3/8/8/8 b - - 0 1", 0, "defender keeps the opposition"},
        {"4k3/8/3K4/4P3/8/8/8/8 w - - 0 1", 16, "king on the sixth, nearer the pawn"},
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", 16, "king on the sixth before the opposition rule"},
        {"k7/8/4K3/8/4P3/8/8/8 b - - 0 1", 16, "king two squares ahead"},
        {"8/8/4K3/8/4P3/8/5k2/8 b - - 0 1", 16, "king two squares ahead, defender behind"},
        {"8/1K6/8/P7/8/8/8/7k w - - 0 1", 16, "rook pawn, king on the b-file first to a8"},
        {"1k6/8/8/8/P7/1K6/8/8 w - - 0 1", 0, "rook pawn, defender nearer a8"},
        {"8/2K5/8/P7/8/8/8/7k w - - 0 1", 0, "rook pawn, king not on the b-file"},
        {"8/8/8/8/8/8/6K1/7k w - - 0 1", -1, "no pawn"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", -1, "pawn unmoved, king behind"},
        {"4k3/8/8/8/8/8/P7/K7 w - - 0 1", -1, "rook pawn unmoved, king beside"},
        {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", 0, "king behind a moved pawn"},
        {"8/8/8/8/3p4/3k4/8/3K4 w - - 0 1", 32, "Black king on its sixth rank"},
        {"8/8/8/8/3p4/3k4/8/3K4 b - - 0 1", 32, "Black king on its sixth rank, Black to move"},
        {"8/8/8/4p3/4k3/8/3K4/8 b - - 0 1", 32, "Black takes the opposition"},
        {"8/8/8/4p3/4k3/8/3K4/8 w - - 0 1", 0, "White keeps the opposition"},
        {"8/8/8/8/8/1k6/7p/7K b - - 0 1", 0, "Black rook pawn, king not on the g-file"},
        {"k7/p7/8/8/8/8/6K1/8 b - - 0 1", -1, "Black pawn unmoved, king behind"},
    };
    for (const auto& c : cases) {
        Load(c.fen).Apply();
        EXPECT_EQ(c.verdict, EvaluateKPK(evalBoard, evalSide, evalBoard[KING_SQ], evalBoard[KING_SQ + 1])) << c.what << ": " << c.fen;
    }
}

TEST(KingAndPawn, Geometry)
{
    const uint8_t e4 = 0x44, e6 = 0x24, d6 = 0x23, f5 = 0x35, a1 = 0x70, h8 = 0x07, b3 = 0x51, e7 = 0x14;
    EXPECT_EQ(1, HasOpposition(e4, e6, 0));
    EXPECT_EQ(0, HasOpposition(e4, d6, 0));
    EXPECT_EQ(1, HasOpposition(e4, d6, 1));
    EXPECT_EQ(1, HasOpposition(e4, f5, 0));
    EXPECT_EQ(0, HasOpposition(e4, e7, 0));  // three rows apart
    EXPECT_EQ(0, HasOpposition(a1, b3, 0));
    EXPECT_EQ(7, CalcDistance(a1, h8));
    EXPECT_EQ(7, CalcDistance(h8, a1));
    EXPECT_EQ(0, CalcDistance(e4, e4));
    EXPECT_EQ(2, CalcDistance(a1, b3));
    EXPECT_EQ(1, CalcDistance(e4, f5));
}

// Positions from random legal play, reached from a few openings with a fixed seed.
std::vector<Position> PlayedPositions()
{
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
        "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
        "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
        "8/5pk1/4p1p1/3pP3/1p1P1P2/1P4P1/6K1/8 w - - 0 1",
        "4k3/8/8/3PP3/8/8/5K2/8 w - - 0 1",
    };
    std::mt19937 rng(20261215);
    std::vector<Position> positions;
    for (const char* start : starts) {
        for (int game = 0; game < 6; game++) {
            Load(start);
            for (int ply = 0; ply < 80; ply++) {
                positions.push_back(Position::Capture());
                CHESSMOVE list[MAX_MOVES];
                uint16_t count = 0;
                GenerateOnlyLegalMoves(evalBoard, list, &count, evalSide, 0);
                if (count == 0)
                    break;
                CHESSMOVE move = list[rng() % count];
                MakeMove(&move, evalBoard);
                evalSide ^= 0x30;
            }
        }
    }
    return positions;
}

TEST(EvaluateProperty, ColourSymmetryAndWindow)
{
    std::vector<Position> positions = PlayedPositions();
    ASSERT_GE(positions.size(), 300u);
    std::mt19937 rng(7);
    int checked = 0;
    for (const Position& p : positions) {
        Position m = p.Mirrored();
        p.Apply();
        int score = Evaluate(&evalState, evalBoard, evalSide, FULL_LO, FULL_HI);
        m.Apply();
        int mirrored = Evaluate(&evalState, evalBoard, evalSide, FULL_LO, FULL_HI);
        char fen[128];
        BoardToForsythe(p.board, p.side, 0, fen);
        ASSERT_EQ(score, mirrored) << fen;
        // Narrow windows around the score and random ones, both colours alike.
        for (int i = 0; i < 6; i++) {
            int alpha = i < 3 ? score - 400 + static_cast<int>(rng() % 800)
                              : -1500 + static_cast<int>(rng() % 3000);
            int beta = alpha + static_cast<int>(rng() % 600);
            p.Apply();
            int v = Evaluate(&evalState, evalBoard, evalSide, alpha, beta);
            EXPECT_GE(v, alpha) << fen;
            EXPECT_LE(v, beta) << fen;
            m.Apply();
            EXPECT_EQ(v, Evaluate(&evalState, evalBoard, evalSide, alpha, beta)) << fen << " window " << alpha << " " << beta;
        }
        checked++;
    }
    EXPECT_EQ(checked, static_cast<int>(positions.size()));
}

// The search rebuilds the pawn table only after pawn moves: a clean table must
// give the score of a freshly built one along a game.
TEST(EvaluateProperty, PawnTableReuseAlongAGame)
{
    std::mt19937 rng(99);
    Load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (int ply = 0; ply < 150; ply++) {
        CHESSMOVE list[MAX_MOVES];
        uint16_t count = 0;
        GenerateOnlyLegalMoves(evalBoard, list, &count, evalSide, 0);
        if (count == 0)
            break;
        CHESSMOVE move = list[rng() % count];
        if (PieceType(evalBoard[move.nFrom]) == PAWN ||
            (evalBoard[move.nTo] != 0 && PieceType(evalBoard[move.nTo]) == PAWN))
            evalState.pawnsDirty = 1;
        MakeMove(&move, evalBoard);
        evalSide ^= 0x30;
        int reused = Evaluate(&evalState, evalBoard, evalSide, FULL_LO, FULL_HI);
        evalState.pawnsDirty = 1;
        ASSERT_EQ(reused, Evaluate(&evalState, evalBoard, evalSide, FULL_LO, FULL_HI)) << "ply " << ply;
    }
}

// The chances of a score: whole permilles summing to 1000, the same for either
// side (the win at s is the loss at -s), growing with the score at every
// material, and certain at a mate; the material is counted from the board.
TEST(Wdl, ChancesOfAScore)
{
    for (int material : {0, 10, 30, 50, 78, 100}) {
        int lastWin = -1;
        for (int score = -3000; score <= 3000; score += 25) {
            const WDL w = ScoreWdl(score, material), mirror = ScoreWdl(-score, material);
            EXPECT_EQ(w.win + w.draw + w.loss, 1000) << score << " " << material;
            EXPECT_TRUE(w.win >= 0 && w.draw >= 0 && w.loss >= 0) << score << " " << material;
            EXPECT_EQ(w.win, mirror.loss) << score << " " << material;
            EXPECT_GE(w.win, lastWin) << score << " " << material;
            lastWin = w.win;
        }
        EXPECT_EQ(ScoreWdl(MATE - 1, material).win, 1000);
        EXPECT_EQ(ScoreWdl(MATE_BOUND, material).win, 1000);
        EXPECT_EQ(ScoreWdl(-MATE_BOUND, material).loss, 1000);
        EXPECT_EQ(ScoreWdl(0, material).win, ScoreWdl(0, material).loss);
    }
    struct Case {
        const char* fen;
        int material;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/pp6/8/8/8/8/5N2/3QK2R w - - 0 1", 19},
    };
    for (const Case& c : cases) {
        BOARD board{};
        uint8_t side = WHITE;
        ASSERT_EQ(ForsytheToBoard(c.fen, board, &side, nullptr), 0) << c.fen;
        EXPECT_EQ(MaterialCount(board), c.material) << c.fen;
    }
}

}  // namespace
