// SPDX-License-Identifier: GPL-3.0-or-later
// FEN reader and writer: accepted and rejected texts, the state derived from
// the placement, and the text written back.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "PositionSetup.h"

namespace {

struct Loaded {
    BOARD board;
    uint8_t side = 0;
    int32_t moveNumber = -7;
    int32_t result;
    explicit Loaded(const char* fen) { result = ForsytheToBoard(fen, board, &side, &moveNumber); }
};

std::string Write(const Loaded& l, int moveNumber = 0)
{
    char out[96];
    return BoardToForsythe(l.board, l.side, moveNumber, out);
}

TEST(Fen, AcceptedAndRejectedTexts)
{
    struct Case {
        const char* fen;
        bool accepted;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", true},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e6 0 1", false},  // no Black pawn on e5
        {"4k3/8/8/8/8/8/8/4K2R w K -", true},
        {"4k3/8/8/8/8/8/8/4K2R w KQ -", false},  // no rook on a1
        {"4k3/8/8/8/8/8/8/4K2R w k -", false},   // no Black rook at all
        {"4k3/8/8/8/8/8/8/4K2R w KX -", false},
        {"4k3/8/8/8/8/8/8/4K2R w K- -", true},   // the castling field ends at "-"
        {"8/8/8/8/8/8/8/K6k", true},
        {"   8/8/8/8/8/8/8/K6k   w  ", true},     // runs of blanks
        {"8/8/8/8/8/8/8/K6k x", false},
        {"8/8/8/8/8/8/8/K6k B", true},
        {"8/8/8/8/8/8/8/K6k w - e4", false},
        {"8/8/8/8/8/8/8/K6k w - e33", false},
        {"8/8/8/8/8/8/8/K6k w - i3", false},
        {"8/8/8/8/8/8/8/K6k w - -x", true},      // only the "-" counts
        {"8/8/8/8/8/8/8/K6kX", false},           // no such piece letter
        {"8/8/8/8/8/8/8/K6k1Q", false},          // beyond the h-file
        {"8/8/8/8/8/8/8/8/K", false},            // beyond rank 1
        {"9Q/8/8/8/8/8/8/K6k", false},
        {"8/8/8/8/8/8/8/K6k/", true},            // a trailing "/" places nothing
        {"05Q/8/8/8/8/8/8/K6k", false},          // a run that would step above rank 8
        {"8/8/8/8/8/8/8/K6k w - - 5", true},
        {"", false},
        {"   \t ", false},
        {"8/8/8/8/8/8/8/K\xe9", false},
    };
    for (const Case& c : cases) {
        Loaded l(c.fen);
        EXPECT_EQ(l.result, c.accepted ? 0 : -1) << "\"" << c.fen << "\"";
    }
}

TEST(Fen, ReadsEveryField)
{
    Loaded l("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.side, BLACK);
    EXPECT_EQ(l.board[CASTLE_STATUS], 15);
    EXPECT_EQ(l.board[EP_SQ], 0x44);
    EXPECT_EQ(l.board[FIFTY], 0);
    EXPECT_EQ(l.board[KING_SQ], SQ_E1);
    EXPECT_EQ(l.board[KING_SQ + 1], SQ_E8);
    EXPECT_EQ(l.board[CHECK_FLAG], 0);
    EXPECT_EQ(BoardSignature(l.board), 0u);
    EXPECT_EQ(l.moveNumber, 1);
    EXPECT_EQ(Wood(l.board, 0), 3940);
    EXPECT_EQ(Wood(l.board, 1), 3940);
    EXPECT_EQ(MenTotal(l.board), 32);
    const int perSide[6] = {1, 1, 2, 2, 2, 8};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(PieceCount(l.board, i / 6, i % 6), perSide[i % 6]) << i;
    EXPECT_EQ(Write(l), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 0");

    Loaded fifty("8/8/8/8/8/8/8/K6k w - - 75 40");
    EXPECT_EQ(fifty.board[FIFTY], 75);
    EXPECT_EQ(fifty.moveNumber, 40);
    EXPECT_EQ(Write(fifty), "8/8/8/8/8/8/8/K6k w - - 0 0");
    EXPECT_EQ(Write(fifty, 17), "8/8/8/8/8/8/8/K6k w - - 0 17");
    // Clocks beyond the cell stop at its largest value, negative ones at 0.
    const struct {
        const char* clock;
        int fifty;
    } clocks[] = {{"255", 255}, {"256", 255}, {"300", 255}, {"99999999999999999999", 255}, {"-5", 0}};
    for (const auto& c : clocks)
        EXPECT_EQ(Loaded((std::string("8/8/8/8/8/8/8/K6k w - - ") + c.clock + " 0").c_str()).board[FIFTY], c.fifty) << c.clock;
    EXPECT_EQ(Loaded("8/8/8/8/8/8/8/K6k w - - 0 -3").moveNumber, 1);
    EXPECT_EQ(Loaded("8/8/8/8/8/8/8/K6k w - - 0").moveNumber, -7);  // untouched without a sixth field
}

TEST(Fen, PlacementOnlyAndDerivedState)
{
    Loaded l("8/8/8/8/8/8/8/K6k");
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.side, WHITE);
    EXPECT_EQ(l.board[CASTLE_STATUS], 0);
    EXPECT_EQ(l.board[EP_SQ], NO_SQUARE);
    EXPECT_EQ(l.board[FIFTY], 0);

    // Without a castling field the placement decides the rights.
    Loaded r("r3k2r/8/8/8/8/8/8/R3K1R1 w");
    EXPECT_EQ(r.board[CASTLE_STATUS], CASTLE_WHITE_QUEENSIDE | CASTLE_BLACK_KINGSIDE | CASTLE_BLACK_QUEENSIDE);

    // Two White kings: the later one in scan order (towards rank 1, then the h-file) is kept.
    Loaded two("4k3/8/8/2K5/8/8/8/1K6 w - -");
    EXPECT_EQ(two.board[KING_SQ], 0x71);
    // No Black king: its cell stays 0.
    Loaded none("8/8/8/8/8/8/8/K7 w - -");
    EXPECT_EQ(none.board[KING_SQ + 1], 0);
}

TEST(Fen, TwoDigitRunSkipsWholeRanks)
{
    Loaded run("rnbqkbnr/pppppppp/32/PPPPPPPP/RNBQKBNR w KQkq -");
    Loaded start("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(memcmp(run.board, start.board, sizeof(BOARD)), 0);
    Loaded sixteen("4k3/16/8/8/8/8/4K3 w - -");
    EXPECT_EQ(sixteen.board[0x74], WHITE | KING);
}

TEST(Fen, WriterNamesThePassedSquare)
{
    BOARD board;
    uint8_t side;
    ASSERT_TRUE(LoadPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", board, &side));
    CHESSMOVE list[MAX_MOVES];
    uint16_t count;
    GenerateOnlyLegalMoves(board, list, &count, side, 0);
    MakeMove(&list[9], board);  // e2e4
    EXPECT_EQ(board[EP_SQ], 0x44);
    char out[96];
    EXPECT_STREQ(BoardToForsythe(board, BLACK, 0, out), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 0");
    Loaded black("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1");
    EXPECT_EQ(Write(black), "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 0");
    Loaded white("4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1");
    EXPECT_EQ(Write(white), "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 0");
}

TEST(Fen, LongestText)
{
    Loaded l("rnbqkbnr/pppppppp/rnbqkbnr/pppppppp/PPPPPPPP/RNBQKBNR/PPPPPPPP/RNBQKBNR b KQkq e3");
    ASSERT_EQ(l.result, 0);
    char out[96];
    memset(out, 'x', sizeof out);
    BoardToForsythe(l.board, l.side, INT32_MIN, out);
    EXPECT_EQ(strlen(out), 95u);
    EXPECT_EQ(std::string(out).substr(71), " b KQkq e3 0 -2147483648");
}

// Castling rights in both styles: X-FEN (KQkq, a file letter for a rook
// that is not the outermost) and Shredder's (file letters) name the same
// position, and each is written back as read.
TEST(Fen, CastlingFieldsInBothStyles)
{
    struct Case {
        const char* xfen;
        const char* shredder;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"},
        {"r5kr/8/8/8/8/8/8/R5KR w KQkq - 0 1", "r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1"},
        {"rk2r3/8/8/8/8/8/8/1K2R2R w Eq - 0 1", "rk2r3/8/8/8/8/8/8/1K2R2R w Ea - 0 1"},
        {"1r2k2r/8/8/8/8/8/8/R3K1R1 w Qk - 0 1", "1r2k2r/8/8/8/8/8/8/R3K1R1 w Ah - 0 1"},
        {"2r1kr2/8/8/8/8/8/8/1RRK4 b Ckq - 0 1", "2r1kr2/8/8/8/8/8/8/1RRK4 b Cfc - 0 1"},
    };
    for (const Case& c : cases) {
        Loaded x(c.xfen), sh(c.shredder);
        ASSERT_EQ(x.result, 0) << c.xfen;
        ASSERT_EQ(sh.result, 0) << c.shredder;
        EXPECT_EQ(memcmp(x.board, sh.board, sizeof(BOARD)), 0) << c.xfen;
        char out[96];
        EXPECT_STREQ(BoardToForsythe(x.board, x.side, 1, out, CastlingStyle::XFEN), c.xfen);
        EXPECT_STREQ(BoardToForsythe(x.board, x.side, 1, out, CastlingStyle::SHREDDER), c.shredder);
    }
    // Rights without a rook, with a king off its first rank or on the
    // rook's file, or two rooks for one right, are refused.
    for (const char* fen : {"4k3/8/8/8/8/8/8/1K2R2R w G - 0 1", "4k3/8/8/8/8/8/1K6/4R2R w E - 0 1",
                            "4k3/8/8/8/8/8/8/1K2R2R w B - 0 1", "4k3/8/8/8/8/8/8/1K2R2R w EH - 0 1",
                            "4k3/8/8/8/8/8/8/K3R2R w Q - 0 1", "4k3/8/8/8/8/8/8/1K2R2R w e - 0 1"})
        EXPECT_EQ(Loaded(fen).result, -1) << fen;
}

// The numbered start arrays: 518 is the standard one, 0 and 959 the ends of
// the table; every number gives a different array with the bishops on
// squares of both colours and the king between the rooks, and its rights.
TEST(Fen, Chess960Numbering)
{
    char fen[CHESS960_FEN_SIZE];
    EXPECT_STREQ(Chess960Fen(518, CastlingStyle::XFEN, fen), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_STREQ(Chess960Fen(0, CastlingStyle::SHREDDER, fen), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1");
    EXPECT_STREQ(Chess960Fen(959, CastlingStyle::XFEN, fen), "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1");
    EXPECT_EQ(Chess960Fen(-1, CastlingStyle::XFEN, fen), nullptr);
    EXPECT_EQ(Chess960Fen(960, CastlingStyle::XFEN, fen), nullptr);
    std::set<std::string> arrays;
    for (int n = 0; n < 960; n++) {
        const std::string text = Chess960Fen(n, CastlingStyle::SHREDDER, fen);
        const std::string rank = text.substr(text.find_last_of('/') + 1, 8);
        arrays.insert(rank);
        const size_t b1 = rank.find('B'), b2 = rank.rfind('B'), k = rank.find('K');
        EXPECT_NE((b1 + b2) % 2, 0u) << n;
        EXPECT_TRUE(rank.find('R') < k && k < rank.rfind('R')) << n;
        Loaded l(text.c_str());
        ASSERT_EQ(l.result, 0) << text;
        EXPECT_EQ(l.board[CASTLE_STATUS], 15) << text;
        EXPECT_EQ(l.board[CASTLE_ANY_FILE] != 0, n != 518 && (k != 4 || rank[0] != 'R' || rank[7] != 'R')) << text;
    }
    EXPECT_EQ(arrays.size(), 960u);
}

TEST(Fen, StrCatC)
{
    char text[8] = "ab";
    EXPECT_STREQ(StrCatC(text, 'c'), "abc");
}

}  // namespace
