// SPDX-License-Identifier: GPL-3.0-or-later
// Move generation, attack detection and making/unmaking moves on hand-picked
// positions: generation order, flags and scores, the legality pass, and the
// state cells, counters and signature around each kind of move.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PositionSetup.h"

namespace {

struct Position {
    BOARD board;
    uint8_t side = WHITE;
    explicit Position(const char* fen) { EXPECT_TRUE(LoadPosition(fen, board, &side)) << fen; }
};

std::vector<CHESSMOVE> Legal(Position& p, int capturesOnly = 0)
{
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0;
    GenerateOnlyLegalMoves(p.board, list, &count, p.side, capturesOnly);
    return std::vector<CHESSMOVE>(list, list + count);
}

std::vector<std::string> Texts(const std::vector<CHESSMOVE>& moves)
{
    std::vector<std::string> out;
    for (const CHESSMOVE& m : moves)
        out.push_back(MoveText(m));
    return out;
}

// The legal move with this text; fails the test when there is none.
CHESSMOVE Find(Position& p, const std::string& text)
{
    for (const CHESSMOVE& m : Legal(p))
        if (MoveText(m) == text)
            return m;
    ADD_FAILURE() << "no legal move " << text;
    return CHESSMOVE{};
}

// The pseudo-legal moves with their legality flags, before the illegal ones are dropped.
std::vector<CHESSMOVE> Marked(Position& p)
{
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0, legal = 0;
    for (int sq = 0; sq < 128; sq++) {
        if ((sq & 0x88) || !p.board[sq] || PieceColor(p.board[sq]) != p.side)
            continue;
        int type = PieceType(p.board[sq]);
        if (type == KNIGHT)
            GenerateKnightMoves(p.board, sq, list, &count, 0);
        else if (type == PAWN) {
            GeneratePawnMoves(p.board, sq, list, &count, 0);
            GenerateEnPassant(p.board, sq, list, &count);
        } else
            GenerateKQRBMoves(p.board, sq, list, &count, 0);
    }
    GenerateCastles(p.board, list, &count, p.side);
    CheckForChecks(p.board, list, count, &legal, p.side);
    return std::vector<CHESSMOVE>(list, list + count);
}

const CHESSMOVE* FindIn(const std::vector<CHESSMOVE>& moves, const std::string& text)
{
    for (const CHESSMOVE& m : moves)
        if (MoveText(m) == text)
            return &m;
    return nullptr;
}

const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(Board, SquareNames)
{
    char name[3];
    EXPECT_STREQ(SquareName(0x00, name), "a8");
    EXPECT_STREQ(SquareName(0x74, name), "e1");
    EXPECT_STREQ(SquareName(0x77, name), "h1");
}

TEST(Board, FullListDropsFurtherMoves)
{
    CHESSMOVE list[MAX_MOVES] = {};
    uint16_t count = MAX_MOVES;
    AddToMoveList(list, &count, 0x64, 0x44, 0, 0);
    EXPECT_EQ(count, MAX_MOVES);
    EXPECT_EQ(list[MAX_MOVES - 1].nFrom, 0);
    count = MAX_MOVES - 1;
    AddToMoveList(list, &count, 0x64, 0x44, 0, 7);
    EXPECT_EQ(count, MAX_MOVES);
    EXPECT_EQ(list[MAX_MOVES - 1].nScore, 7);
}

// ---------------------------------------------------------------------------
// Generation
// ---------------------------------------------------------------------------

TEST(Generate, StartPositionOrder)
{
    Position p(kStart);
    std::vector<CHESSMOVE> moves = Legal(p);
    std::vector<std::string> expected = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                         "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                         "h2h3", "h2h4", "b1c3", "b1a3", "g1h3", "g1f3"};
    EXPECT_EQ(Texts(moves), expected);
    for (const CHESSMOVE& m : moves) {
        EXPECT_EQ(m.wFlags, 0);
        EXPECT_EQ(m.nScore, 0);
    }
    EXPECT_TRUE(Legal(p, 1).empty());

    // Black's pieces are visited from rank 1 up, so the knights come first.
    Position b("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    std::vector<std::string> black = Texts(Legal(b));
    ASSERT_EQ(black.size(), 20u);
    EXPECT_EQ(black.front(), "a7a6");
    EXPECT_EQ(black[16], "b8a6");
    EXPECT_EQ(black.back(), "g8h6");
}

TEST(Generate, QueenRaysInDirectionOrder)
{
    Position p("8/8/8/7k/3Q4/8/8/K7 w - - 0 1");
    std::vector<std::string> queen;
    for (const std::string& t : Texts(Legal(p)))
        if (t.compare(0, 2, "d4") == 0)
            queen.push_back(t.substr(2));
    std::vector<std::string> expected = {"d5", "d6", "d7", "d8", "e4", "f4", "g4", "h4", "d3", "d2", "d1",
                                         "c4", "b4", "a4", "e5", "f6", "g7", "h8", "e3", "f2", "g1", "c3", "b2",
                                         "c5", "b6", "a7"};
    EXPECT_EQ(queen, expected);  // a1 holds the own king
}

TEST(Generate, PromotionsInOrderAlsoForCaptures)
{
    Position p("3r3k/4P3/8/8/8/8/P7/4K3 w - - 0 1");
    std::vector<CHESSMOVE> moves = Legal(p);
    std::vector<std::pair<std::string, int>> got;
    for (const CHESSMOVE& m : moves)
        if (m.nFrom == Sq("e7"))
            got.push_back({MoveText(m), m.wFlags & ~MF_CHECK});
    std::vector<std::pair<std::string, int>> expected = {
        {"e7e8Q", 0x41}, {"e7e8R", 0x42}, {"e7e8B", 0x43}, {"e7e8N", 0x44},
        {"e7d8Q", 0x141}, {"e7d8R", 0x142}, {"e7d8B", 0x143}, {"e7d8N", 0x144}};
    EXPECT_EQ(got, expected);
    for (const CHESSMOVE& m : moves) {
        if (m.nTo == Sq("d8")) {
            EXPECT_EQ(m.nScore & ~0x100000, 10 * 500 + 0x200000) << MoveText(m);
        }
    }

    // Captures only: the promotions stay, the quiet a2 pushes and king moves go.
    std::vector<std::string> captures = Texts(Legal(p, 1));
    EXPECT_EQ(captures.size(), 8u);
    for (const std::string& t : captures)
        EXPECT_EQ(t.compare(0, 2, "e7"), 0) << t;
}

TEST(Generate, CaptureScores)
{
    struct Case {
        const char* fen;
        const char* move;
        int score;
    } cases[] = {
        {"4k3/8/8/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", 0x200000 + 60},    // knight takes pawn
        {"4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", "d1d5", 0x200000 + 8998},   // rook takes queen
        {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 0x200000 + 90},     // queen takes pawn
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0x200000 + 3100},  // pawn takes knight
        {"4k3/8/8/3r4/8/8/8/3BK3 w - - 0 1", "d1c2", 0},                  // quiet
        {"4k3/8/8/3r4/8/5B2/8/4K3 w - - 0 1", "f3d5", 0x200000 + 4997},  // bishop takes rook
    };
    for (const Case& c : cases) {
        Position p(c.fen);
        EXPECT_EQ(Find(p, c.move).nScore, c.score) << c.fen << " " << c.move;
    }
}

TEST(Generate, EnPassant)
{
    Position p("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(p.board[EP_SQ], 0x33);
    CHESSMOVE m = Find(p, "e5d6");
    EXPECT_EQ(m.wFlags, 0x108);
    EXPECT_EQ(m.nScore, 0x200000 + 1000);
    EXPECT_EQ(Texts(Legal(p, 1)), std::vector<std::string>{"e5d6"});

    // A loaded position may name a passed-over square that is occupied: no capture onto it.
    Position q("4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1");
    for (const CHESSMOVE& c : Legal(q))
        EXPECT_FALSE(c.wFlags & MF_EN_PASSANT) << MoveText(c);
}

TEST(Generate, Castling)
{
    // g1 attacked by the bishop on c5: generated, then removed by the legality pass.
    Position p("4k3/8/8/2b5/8/8/8/R3K2R w KQ - 0 1");
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0;
    GenerateCastles(p.board, list, &count, WHITE);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0].nFrom, 0x74);
    EXPECT_EQ(list[0].nTo, 0x76);
    EXPECT_EQ(list[0].wFlags, MF_CASTLE_KINGSIDE);
    EXPECT_EQ(list[1].nTo, 0x72);
    EXPECT_EQ(list[1].wFlags, MF_CASTLE_QUEENSIDE);
    std::vector<CHESSMOVE> legal = Legal(p);
    EXPECT_EQ(FindIn(legal, "e1g1"), nullptr);
    EXPECT_NE(FindIn(legal, "e1c1"), nullptr);
    EXPECT_EQ(Texts(legal).back(), "e1c1");

    // f1 attacked, a blocker on b1, the king in check, the check cell set, or another side value.
    struct Case {
        const char* fen;
        const char* absent;
    } blocked[] = {{"4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", "e1g1"},
                   {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1"},
                   {"4k3/8/8/8/8/8/8/R3K1r1 w Q - 0 1", "e1c1"}};
    for (const Case& c : blocked) {
        Position q(c.fen);
        EXPECT_EQ(FindIn(Legal(q), c.absent), nullptr) << c.fen;
    }
    Position f1("4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1");
    EXPECT_NE(FindIn(Legal(f1), "e1c1"), nullptr);
    Position r("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    r.board[CHECK_FLAG] = 1;
    count = 0;
    GenerateCastles(r.board, list, &count, WHITE);
    EXPECT_EQ(count, 0);
    r.board[CHECK_FLAG] = 0;
    GenerateCastles(r.board, list, &count, 0);
    EXPECT_EQ(count, 0);
    GenerateCastles(r.board, list, &count, BLACK);
    EXPECT_EQ(count, 0);
}

TEST(Generate, PawnOnItsLastRankHasNoPush)
{
    // Only a loaded position can hold these; nothing may be read beyond the board.
    Position p("P3k3/8/8/8/8/8/8/4K2p w - - 0 1");
    for (const CHESSMOVE& m : Legal(p))
        EXPECT_NE(m.nFrom, Sq("a8")) << MoveText(m);
    p.side = BLACK;
    p.board[CHECK_FLAG] = 0;
    for (const CHESSMOVE& m : Legal(p))
        EXPECT_NE(m.nFrom, Sq("h1")) << MoveText(m);
}

// ---------------------------------------------------------------------------
// Attacks and the legality pass
// ---------------------------------------------------------------------------

TEST(Attack, SquareThreatened)
{
    Position p("4k3/8/8/3p4/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(SquareThreatened(p.board, Sq("e4"), BLACK));
    EXPECT_TRUE(SquareThreatened(p.board, Sq("c4"), BLACK));
    EXPECT_FALSE(SquareThreatened(p.board, Sq("d4"), BLACK));

    // A rook behind its own bishop on the file does not reach past it.
    Position q("4k3/8/8/8/3R4/3B4/8/7K w - - 0 1");
    EXPECT_FALSE(SquareThreatened(q.board, Sq("d1"), WHITE));
    EXPECT_TRUE(SquareThreatened(q.board, Sq("d5"), WHITE));
    // White pawns attack towards rank 8, knights by their jump, kings at distance 1 only.
    Position r("4k3/8/8/8/8/2N5/3P4/4K3 b - - 0 1");
    EXPECT_TRUE(SquareThreatened(r.board, Sq("e3"), WHITE));
    EXPECT_TRUE(SquareThreatened(r.board, Sq("b5"), WHITE));
    EXPECT_TRUE(SquareThreatened(r.board, Sq("f2"), WHITE));
    EXPECT_FALSE(SquareThreatened(r.board, Sq("d3"), WHITE));
    EXPECT_TRUE(KingInDanger(r.board, BLACK) == 0);
}

TEST(Attack, Threatener)
{
    EXPECT_TRUE(Threatener(KING, WHITE, DIR_NORTH, 1));
    EXPECT_FALSE(Threatener(KING, WHITE, DIR_NORTH, 2));
    EXPECT_TRUE(Threatener(ROOK, BLACK, DIR_WEST, 7));
    EXPECT_FALSE(Threatener(ROOK, BLACK, DIR_NORTHEAST, 1));
    EXPECT_TRUE(Threatener(BISHOP, WHITE, DIR_NORTHWEST, 3));
    EXPECT_FALSE(Threatener(BISHOP, WHITE, DIR_SOUTH, 1));
    EXPECT_FALSE(Threatener(KNIGHT, WHITE, DIR_NORTH, 1));
    EXPECT_TRUE(Threatener(PAWN, WHITE, DIR_SOUTHEAST, 1));
    EXPECT_TRUE(Threatener(PAWN, BLACK, DIR_NORTHWEST, 1));
    EXPECT_FALSE(Threatener(PAWN, BLACK, DIR_SOUTHWEST, 1));
    EXPECT_FALSE(Threatener(PAWN, WHITE, DIR_SOUTHEAST, 2));
}

TEST(Attack, LegalityAndCheckMarks)
{
    struct Case {
        const char* fen;
        const char* move;
        int mark;       // MF_ILLEGAL, MF_CHECK or 0
    } cases[] = {
        // En passant that bares the own king along the rank.
        {"7k/8/8/KPp4r/8/8/8/8 w - c6 0 1", "b5c6", MF_ILLEGAL},
        // Knight uncovering the rook on the enemy king.
        {"4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1", "e4c5", MF_CHECK},
        // Promotion: the knight checks from d7... the queen on e8 does not reach f6.
        {"8/4P3/5k2/8/8/8/8/K7 w - - 0 1", "e7e8N", MF_CHECK},
        {"8/4P3/5k2/8/8/8/8/K7 w - - 0 1", "e7e8Q", 0},
        // King next to the enemy king.
        {"8/8/8/3k4/8/3K4/8/8 w - - 0 1", "d3d4", MF_ILLEGAL},
        // Castling whose only check comes from the rook arriving on f1.
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0},
        // A pinned rook leaving the pin line, and moving along it.
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", MF_ILLEGAL},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e7", MF_CHECK},
        // Discovered check by a king step off the bishop's diagonal.
        {"7k/8/8/8/8/2K5/1B6/8 w - - 0 1", "c3c4", MF_CHECK},
    };
    for (const Case& c : cases) {
        Position p(c.fen);
        std::vector<CHESSMOVE> marked = Marked(p);
        const CHESSMOVE* m = FindIn(marked, c.move);
        ASSERT_NE(m, nullptr) << c.fen << " " << c.move;
        EXPECT_EQ(m->wFlags & (MF_ILLEGAL | MF_CHECK), c.mark) << c.fen << " " << c.move;
        if (c.mark == MF_CHECK) {
            EXPECT_GE(m->nScore, 0x100000) << c.fen << " " << c.move;
        }
        bool listed = FindIn(Legal(p), c.move) != nullptr;
        EXPECT_EQ(listed, c.mark != MF_ILLEGAL) << c.fen << " " << c.move;
    }
}

TEST(Attack, CheckMarkRaisesScore)
{
    Position p("4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1");
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0, legal = 0;
    GenerateKnightMoves(p.board, Sq("e4"), list, &count, 0);
    std::vector<CHESSMOVE> before(list, list + count);
    Snapshot board(p.board);
    CheckForChecks(p.board, list, count, &legal, WHITE);
    EXPECT_TRUE(Snapshot(p.board) == board);
    EXPECT_EQ(legal, count);
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(list[i].wFlags, before[i].wFlags | MF_CHECK);  // every knight move uncovers the rook
        EXPECT_EQ(list[i].nScore, before[i].nScore + 0x100000);
    }
}

TEST(Attack, InCheckOnlyEvasionsRemain)
{
    // Rook check on the e-file: block with the bishop, capture with the knight, or step aside.
    Position p("4r1k1/8/8/8/8/5N2/3B4/4K3 w - - 0 1");
    EXPECT_NE(p.board[CHECK_FLAG], 0);
    std::vector<std::string> moves = Texts(Legal(p));
    std::vector<std::string> expected = {"d2e3", "f3e5", "e1f2", "e1f1", "e1d1"};
    std::sort(moves.begin(), moves.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(moves, expected);

    Position mate("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    Position stale("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_TRUE(Legal(mate).empty());
    EXPECT_TRUE(Legal(stale).empty());
    EXPECT_TRUE(KingInDanger(mate.board, BLACK));
    EXPECT_FALSE(KingInDanger(stale.board, BLACK));
}

// ---------------------------------------------------------------------------
// Making and unmaking
// ---------------------------------------------------------------------------

// Makes text on p, checks the signature, and returns the record for unmaking.
CHESSMOVE MakeChecked(Position& p, const std::string& text)
{
    CHESSMOVE m = Find(p, text);
    MakeMove(&m, p.board);
    EXPECT_EQ(BoardSignature(p.board), GetSignature(p.board, p.side ^ 0x30)) << text;
    EXPECT_TRUE(KeptStateMatchesPlacement(p.board)) << text;
    return m;
}

TEST(MakeMove, PawnDoubleStepAndKnightMove)
{
    Position p(kStart);
    Snapshot before(p.board);
    CHESSMOVE m = MakeChecked(p, "e2e4");
    EXPECT_EQ(p.board[EP_SQ], 0x44);
    EXPECT_EQ(p.board[FIFTY], 0);
    EXPECT_EQ(p.board[CHECK_FLAG], 0);
    EXPECT_EQ(p.board[CASTLE_STATUS], 15);
    UnMakeMove(&m, p.board);
    EXPECT_TRUE(Snapshot(p.board) == before);

    CHESSMOVE n = MakeChecked(p, "g1f3");
    EXPECT_EQ(p.board[FIFTY], 1);
    EXPECT_EQ(p.board[EP_SQ], NO_SQUARE);
    UnMakeMove(&n, p.board);
    EXPECT_TRUE(Snapshot(p.board) == before);
}

TEST(MakeMove, EnPassantCapture)
{
    Position p("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    Snapshot before(p.board);
    CHESSMOVE m = MakeChecked(p, "e5d6");
    EXPECT_EQ(p.board[Sq("d5")], 0);
    EXPECT_EQ(p.board[Sq("d6")], WHITE | PAWN);
    EXPECT_EQ(m.nCaptureSquare, Sq("d5"));
    EXPECT_EQ(m.nCapturedPiece, BLACK | PAWN);
    EXPECT_EQ(Wood(p.board, 1), Wood(before.board, 1) - 100);
    EXPECT_EQ(MenTotal(p.board), MenTotal(before.board) - 1);
    EXPECT_EQ(PieceCount(p.board, 1, PAWN), PieceCount(before.board, 1, PAWN) - 1);
    UnMakeMove(&m, p.board);
    EXPECT_TRUE(Snapshot(p.board) == before);
    EXPECT_EQ(p.board[Sq("d5")], BLACK | PAWN);
    EXPECT_EQ(p.board[Sq("d6")], 0);
}

TEST(MakeMove, Castling)
{
    struct Case {
        const char* fen;
        const char* move;
        const char* rookFrom;
        const char* rookTo;
        int statusAfter;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "h1", "f1", 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "a1", "d1", 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", "h8", "f8", 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "a8", "d8", 3},
    };
    for (const Case& c : cases) {
        Position p(c.fen);
        Snapshot before(p.board);
        uint8_t rook = p.board[Sq(c.rookFrom)];
        CHESSMOVE m = Find(p, c.move);
        uint32_t expected = BoardSignature(p.board) ^ STM_TOGGLE ^ aCSArray[15] ^ aCSArray[c.statusAfter];
        int king = p.board[m.nFrom], ki = p.side == WHITE ? 0 : 6;
        expected ^= aPArray[ki][Index64(m.nFrom)] ^ aPArray[ki][Index64(m.nTo)];
        expected ^= aPArray[ki + ROOK][Index64(Sq(c.rookFrom))] ^ aPArray[ki + ROOK][Index64(Sq(c.rookTo))];
        MakeMove(&m, p.board);
        EXPECT_EQ(BoardSignature(p.board), expected) << c.move;
        EXPECT_EQ(p.board[m.nTo], king);
        EXPECT_EQ(p.board[Sq(c.rookTo)], rook) << c.move;
        EXPECT_EQ(p.board[Sq(c.rookFrom)], 0) << c.move;
        EXPECT_EQ(p.board[KING_SQ + ColorIndex(p.side)], m.nTo);
        EXPECT_EQ(p.board[CASTLE_STATUS], c.statusAfter);
        UnMakeMove(&m, p.board);
        EXPECT_TRUE(Snapshot(p.board) == before) << c.move;
    }
}

TEST(MakeMove, CastleRightsFollowHomeSquares)
{
    struct Case {
        const char* fen;
        const char* move;
        int statusAfter;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", 15 & ~(1 | 4)},  // rook takes rook on h8
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", 15 & ~(2 | 8)},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1e2", 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1g1", 14},
        {"r3k2r/8/8/8/8/6b1/8/R3K2R b KQkq - 0 1", "g3e1", 12},  // any piece landing on e1
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1b1", 13},
    };
    for (const Case& c : cases) {
        Position p(c.fen);
        Snapshot before(p.board);
        CHESSMOVE m = MakeChecked(p, c.move);
        EXPECT_EQ(p.board[CASTLE_STATUS], c.statusAfter) << c.fen << " " << c.move;
        UnMakeMove(&m, p.board);
        EXPECT_TRUE(Snapshot(p.board) == before) << c.move;
    }
}

// Castling with the king and rooks on any file (Chess960): a castling move
// (named by the king taking its rook, or e1g1/e1c1 for the standard
// squares) is legal exactly when expected, and leaves the position after
// (X-FEN, move number 1); any other move changes the rights as after says.
// Every move is unmade back to the loaded position.
TEST(MakeMove, CastlingOnAnyFile)
{
    struct Case {
        const char* fen;
        const char* move;
        const char* after;  // null: the move is not legal
    } cases[] = {
        // The king on b, c, f or g, either side.
        {"4k3/8/8/8/8/8/8/RK5R w KQ - 0 1", "b1a1", "4k3/8/8/8/8/8/8/2KR3R b - - 0 1"},
        {"4k3/8/8/8/8/8/8/RK5R w KQ - 0 1", "b1h1", "4k3/8/8/8/8/8/8/R4RK1 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/R1K4R w KQ - 0 1", "c1a1", "4k3/8/8/8/8/8/8/2KR3R b - - 0 1"},  // king stays
        {"4k3/8/8/8/8/8/8/R4K1R w KQ - 0 1", "f1h1", "4k3/8/8/8/8/8/8/R4RK1 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/R4K1R w KQ - 0 1", "f1a1", "4k3/8/8/8/8/8/8/2KR3R b - - 0 1"},
        {"4k3/8/8/8/8/8/8/R5KR w KQ - 0 1", "g1h1", "4k3/8/8/8/8/8/8/R4RK1 b - - 0 1"},  // king stays
        {"rk5r/8/8/8/8/8/8/4K3 b kq - 0 1", "b8h8", "r4rk1/8/8/8/8/8/8/4K3 w - - 0 1"},
        // A rook on the king's destination: the two change places or the king takes its square.
        {"4k3/8/8/8/8/8/8/2RK4 w Q - 0 1", "d1c1", "4k3/8/8/8/8/8/8/2KR4 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/1K4R1 w K - 0 1", "b1g1", "4k3/8/8/8/8/8/8/5RK1 b - - 0 1"},
        // The standard squares keep the standard name.
        {"1r2k2r/8/8/8/8/8/8/4K3 b k - 0 1", "e8g8", "1r3rk1/8/8/8/8/8/8/4K3 w - - 0 1"},
        // A rook between the king and the corner: the inner one castles over
        // the empty squares, the outer one may not pass it.
        {"4k3/8/8/8/8/8/8/1K2R2R w E - 0 1", "b1e1", "4k3/8/8/8/8/8/8/5RKR b - - 0 1"},
        {"4k3/8/8/8/8/8/8/1K3R1R w H - 0 1", "b1h1", nullptr},
        // Men in the way of the king or of the rook.
        {"4k3/8/8/8/8/8/8/RK3N1R w KQ - 0 1", "b1h1", nullptr},
        {"4k3/8/8/8/8/8/8/RNK4R w KQ - 0 1", "c1a1", nullptr},
        {"4k3/8/8/8/8/8/8/R2NK2R w KQ - 0 1", "e1c1", nullptr},
        // A square the king crosses or reaches attacked, the king in check.
        {"3rk3/8/8/8/8/8/8/1K5R w K - 0 1", "b1h1", nullptr},
        {"4k3/8/8/8/8/8/8/rR3K2 w B - 0 1", "f1b1", nullptr},  // c1 seen once the rook leaves b1
        {"4k3/8/8/8/8/8/8/1R3K1r w B - 0 1", "f1b1", nullptr},
        {"4k3/8/8/8/8/4b3/8/R5KR w KQ - 0 1", "g1h1", nullptr},  // in check
        // Rights lost by a king or rook move or a capture; the other rook's move keeps them.
        {"4k3/8/8/8/8/8/8/1K2R2R w E - 0 1", "e1e2", "4k3/8/8/8/8/8/4R3/1K5R b - - 0 1"},
        {"4k3/8/8/8/8/8/8/1K2R2R w E - 0 1", "h1h2", "4k3/8/8/8/8/8/7R/1K2R3 b K - 0 1"},
        {"4k3/8/8/8/8/8/8/1K2R2R w E - 0 1", "b1a1", "4k3/8/8/8/8/8/8/K3R2R b - - 0 1"},
        {"1r2k3/8/8/8/8/8/8/1R2K2R b KQ - 0 1", "b8b1", "4k3/8/8/8/8/8/8/1r2K2R w K - 0 1"},
        {"rkr5/8/8/8/8/8/8/R3K1R1 w Kq - 0 1", "g1g8", "rkr3R1/8/8/8/8/8/8/R3K3 b q - 0 1"},
        {"rkr5/8/8/8/8/8/8/R3K1R1 w Kq - 0 1", "a1a8", "Rkr5/8/8/8/8/8/8/4K1R1 b K - 0 1"},
    };
    for (const Case& c : cases) {
        Position p(c.fen);
        Snapshot before(p.board);
        const std::vector<CHESSMOVE> legal = Legal(p);
        const CHESSMOVE* found = FindIn(legal, c.move);
        if (!c.after) {
            EXPECT_EQ(found, nullptr) << c.fen << " " << c.move;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.fen << " " << c.move;
        CHESSMOVE m = *found;
        MakeMove(&m, p.board);
        const int other = OtherSide(p.side);
        char out[96];
        EXPECT_STREQ(BoardToForsythe(p.board, other, 1, out), c.after) << c.fen << " " << c.move;
        EXPECT_EQ(BoardSignature(p.board), GetSignature(p.board, other)) << c.fen << " " << c.move;
        EXPECT_TRUE(KeptStateMatchesPlacement(p.board)) << c.fen << " " << c.move;
        BOARD reloaded;
        uint8_t side;
        ASSERT_TRUE(LoadPosition(c.after, reloaded, &side));
        EXPECT_EQ(BoardSignature(reloaded), BoardSignature(p.board)) << c.after;
        EXPECT_EQ(reloaded[KING_SQ + ColorIndex(p.side)], p.board[KING_SQ + ColorIndex(p.side)]) << c.after;
        UnMakeMove(&m, p.board);
        EXPECT_TRUE(Snapshot(p.board) == before) << c.fen << " " << c.move;
    }
}

// The same placement with rights of other rooks is another position: the
// signatures differ; the standard rights keep their keys.
TEST(Signature, CastlingRightsByRookFile)
{
    Position inner("4k3/8/8/8/8/8/8/1K2R2R w E - 0 1"), outer("4k3/8/8/8/8/8/8/1K2R2R w H - 0 1");
    EXPECT_NE(BoardSignature(inner.board), BoardSignature(outer.board));
    Position xfen(kStart), shredder("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    EXPECT_EQ(BoardSignature(xfen.board), BoardSignature(shredder.board));
    EXPECT_EQ(xfen.board[CASTLE_ANY_FILE], 0);
}

TEST(MakeMove, Promotions)
{
    Position q("3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1");
    Snapshot qBefore(q.board);
    CHESSMOVE n = MakeChecked(q, "e7e8N");
    EXPECT_EQ(n.wFlags & ~MF_CHECK, 0x44);
    EXPECT_EQ(q.board[Sq("e8")], WHITE | KNIGHT);
    EXPECT_EQ(Wood(q.board, 0), Wood(qBefore.board, 0) + 210);
    EXPECT_EQ(PieceCount(q.board, 0, PAWN), PieceCount(qBefore.board, 0, PAWN) - 1);
    EXPECT_EQ(PieceCount(q.board, 0, KNIGHT), PieceCount(qBefore.board, 0, KNIGHT) + 1);
    UnMakeMove(&n, q.board);
    EXPECT_TRUE(Snapshot(q.board) == qBefore);
    EXPECT_EQ(q.board[Sq("e7")], WHITE | PAWN);

    CHESSMOVE x = MakeChecked(q, "e7d8R");
    EXPECT_EQ(x.wFlags & ~MF_CHECK, 0x142);
    EXPECT_EQ(q.board[Sq("d8")], WHITE | ROOK);
    EXPECT_EQ(Wood(q.board, 0), Wood(qBefore.board, 0) + 400);
    EXPECT_EQ(Wood(q.board, 1), Wood(qBefore.board, 1) - 500);
    EXPECT_EQ(PieceCount(q.board, 1, ROOK), PieceCount(qBefore.board, 1, ROOK) - 1);
    EXPECT_EQ(PieceCount(q.board, 0, ROOK), PieceCount(qBefore.board, 0, ROOK) + 1);
    EXPECT_EQ(MenTotal(q.board), MenTotal(qBefore.board) - 1);
    UnMakeMove(&x, q.board);
    EXPECT_TRUE(Snapshot(q.board) == qBefore);
}

TEST(MakeMove, CheckCellFollowsTheMove)
{
    Position p("4k3/8/8/8/8/8/8/K3R3 w - - 0 1");
    MakeChecked(p, "e1e7");
    EXPECT_EQ(p.board[CHECK_FLAG], MF_CHECK);
}

TEST(MakeMove, NullMove)
{
    Position p("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    Snapshot before(p.board);
    CHESSMOVE null{};
    MakeNullMove(&null, p.board);
    EXPECT_EQ(p.board[EP_SQ], NO_SQUARE);
    EXPECT_EQ(p.board[FIFTY], 1);
    EXPECT_EQ(BoardSignature(p.board), GetSignature(p.board, WHITE));
    EXPECT_EQ(BoardSignature(p.board), BoardSignature(before.board) ^ STM_TOGGLE ^ aEPArray[Index64(0x44)]);
    UnMakeNullMove(&null, p.board);
    EXPECT_TRUE(Snapshot(p.board) == before);
}

// The fifty-move count stops at 255 instead of wrapping to 0, through moves
// and null moves alike, and unmaking gives each earlier count back.
TEST(MakeMove, FiftyCountStopsAtItsLargestValue)
{
    Position p(kStart);
    const char* shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<CHESSMOVE> made;
    for (int ply = 1; ply <= 300; ply++) {
        made.push_back(MakeChecked(p, shuffle[(ply - 1) % 4]));
        p.side ^= 0x30;
        ASSERT_EQ(p.board[FIFTY], std::min(ply, 255)) << ply;
    }
    CHESSMOVE null{};
    MakeNullMove(&null, p.board);
    EXPECT_EQ(p.board[FIFTY], 255);
    UnMakeNullMove(&null, p.board);
    for (int ply = 300; ply >= 1; ply--) {
        UnMakeMove(&made.back(), p.board);
        made.pop_back();
        ASSERT_EQ(p.board[FIFTY], std::min(ply - 1, 255)) << ply;
    }
}

TEST(MakeMove, SameSquaresIsRefused)
{
    Position p(kStart);
    Snapshot before(p.board);
    CHESSMOVE m{};
    m.nFrom = m.nTo = Sq("e2");
    CHESSMOVE copy = m;
    MakeMove(&m, p.board);
    EXPECT_TRUE(Snapshot(p.board) == before);
    EXPECT_EQ(memcmp(&m, &copy, sizeof m), 0);
}

#ifndef TARQUEN_32BIT
TEST(MakeMoveDeathTest, UnmakeSameSquaresStops)
{
    Position p(kStart);
    CHESSMOVE m{};
    m.nFrom = m.nTo = Sq("e2");
    EXPECT_DEATH(UnMakeMove(&m, p.board), "from != to");
}
#endif

TEST(MakeMove, BoardCopyIsACompletePosition)
{
    Position p("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    BOARD copy;
    memcpy(copy, p.board, sizeof copy);
    const char* line[] = {"e1g1", "h3g2", "d5e6", "g2f1Q", "g1f1"};
    std::vector<CHESSMOVE> made;
    int side = p.side;
    for (const char* t : line) {
        Position view("8/8/8/8/8/8/8/8 w - - 0 1");
        memcpy(view.board, p.board, sizeof view.board);
        view.side = static_cast<uint8_t>(side);
        CHESSMOVE m = Find(view, t);
        MakeMove(&m, copy);
        MakeMove(&m, p.board);
        made.push_back(m);
        side ^= 0x30;
        EXPECT_EQ(memcmp(copy, p.board, sizeof copy), 0) << t;
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        UnMakeMove(&*it, copy);
    Position fresh("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    EXPECT_EQ(memcmp(copy, fresh.board, sizeof copy), 0);
}

// ---------------------------------------------------------------------------
// Signatures
// ---------------------------------------------------------------------------

TEST(Signature, FixedValuesAndDifferences)
{
    BOARD empty = {};
    empty[EP_SQ] = NO_SQUARE;
    EXPECT_EQ(GetSignature(empty, WHITE), 0x5420e236u);
    EXPECT_EQ(GetSignature(empty, WHITE) ^ GetSignature(empty, BLACK), 0xbdf9ff33u);
    EXPECT_EQ(STM_TOGGLE, 0xbdf9ff33u);
    EXPECT_EQ(GetSignature(empty, 0), GetSignature(empty, BLACK));

    Position a("r3k2r/8/8/8/4Pp2/8/8/R3K2R b KQkq e3 0 1");
    Position noEp("r3k2r/8/8/8/4Pp2/8/8/R3K2R b KQkq - 0 1");
    Position lessRights("r3k2r/8/8/8/4Pp2/8/8/R3K2R b KQk e3 0 1");
    EXPECT_EQ(BoardSignature(a.board) ^ BoardSignature(noEp.board), aEPArray[Index64(Sq("e4"))]);
    EXPECT_EQ(BoardSignature(a.board) ^ BoardSignature(lessRights.board), aCSArray[15] ^ aCSArray[7]);
    EXPECT_NE(GetSignature(a.board, WHITE), GetSignature(a.board, BLACK));
}

}  // namespace
