// SPDX-License-Identifier: GPL-3.0-or-later
// Bad input: random text, mutated FEN texts and random placements go into the
// FEN reader; every position it accepts, however far from chess (no king,
// nine queens, pawns on the back ranks, the side not to move in check), goes
// through legal generation and perft 2. Nothing may crash or touch memory
// outside the board and the move lists (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "PositionSetup.h"
#include "Think.h"

namespace {

// The board the tests count on and its side to move.
BOARD testBoard;
uint8_t testSide = WHITE;

const char* kBases[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppppppp/32/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
};

const char kFenChars[] = "KQRBNPkqrbnp12345678/ wb-KQkqabcdefgh3609";

struct Fuzzer {
    std::mt19937 rng{20261215};

    int Below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    char FenChar() { return kFenChars[Below(sizeof kFenChars - 1)]; }
    char AnyChar() { return static_cast<char>(1 + Below(255)); }

    std::string RandomText()
    {
        std::string s;
        int length = Below(120);
        bool fenLike = Below(4) != 0;
        for (int i = 0; i < length; i++)
            s += fenLike ? FenChar() : AnyChar();
        return s;
    }

    std::string Mutated()
    {
        std::string s = kBases[Below(sizeof kBases / sizeof kBases[0])];
        int edits = 1 + Below(4);
        for (int e = 0; e < edits; e++) {
            int at = s.empty() ? 0 : Below(static_cast<int>(s.size()));
            switch (Below(5)) {
            case 0:
                if (!s.empty())
                    s[at] = FenChar();
                break;
            case 1:
                s.insert(s.begin() + at, FenChar());
                break;
            case 2:
                if (!s.empty())
                    s.erase(at, 1);
                break;
            case 3:
                s.insert(at, s.substr(Below(static_cast<int>(s.size()) + 1), Below(8)));
                break;
            default:
                if (!s.empty())
                    s[at] = AnyChar();
                break;
            }
        }
        return s;
    }

    // A placement of random men, with castling rights and an en-passant field
    // that usually fit it, and random counters.
    std::string RandomPlacement()
    {
        const char* men = "KQRBNPkqrbnp";
        char grid[8][8];
        int density = 2 + Below(9);  // out of 10
        for (auto& row : grid)
            for (char& c : row)
                c = Below(10) < density ? men[Below(12)] : 0;
        if (Below(2)) {  // kings and rooks at home now and then
            grid[7][4] = 'K', grid[0][4] = 'k';
            grid[7][Below(2) * 7] = 'R', grid[0][Below(2) * 7] = 'r';
        }
        std::string s;
        for (int row = 0; row < 8; row++) {
            int empty = 0;
            for (int file = 0; file < 8; file++) {
                if (grid[row][file]) {
                    if (empty)
                        s += static_cast<char>('0' + empty);
                    empty = 0;
                    s += grid[row][file];
                } else {
                    empty++;
                }
            }
            if (empty)
                s += static_cast<char>('0' + empty);
            if (row < 7)
                s += '/';
        }
        s += Below(2) ? " w " : " b ";
        std::string rights;
        struct Right {
            char letter;
            int kingRow, rookFile;
            char king, rook;
        } all[] = {{'K', 7, 7, 'K', 'R'}, {'Q', 7, 0, 'K', 'R'}, {'k', 0, 7, 'k', 'r'}, {'q', 0, 0, 'k', 'r'}};
        for (const Right& r : all) {
            bool fits = grid[r.kingRow][4] == r.king && grid[r.kingRow][r.rookFile] == r.rook;
            if ((fits && Below(4) != 0) || Below(20) == 0)
                rights += r.letter;
        }
        s += rights.empty() ? "-" : rights;
        s += ' ';
        int file = Below(8);
        if (Below(3) == 0 && grid[4][file] == 'P') {
            s += static_cast<char>('a' + file), s += '3';
        } else if (Below(3) == 0 && grid[3][file] == 'p') {
            s += static_cast<char>('a' + file), s += '6';
        } else if (Below(10) == 0) {
            s += static_cast<char>('a' + Below(8)), s += Below(2) ? '3' : '6';
        } else {
            s += '-';
        }
        s += " " + std::to_string(Below(300)) + " " + std::to_string(Below(200) - 20);
        return s;
    }
};

int KingsOf(const uint8_t* board, int colour)
{
    int n = 0;
    for (int sq = 0; sq < 128; sq++)
        if (!(sq & 0x88) && board[sq] == (colour | KING))
            n++;
    return n;
}

TEST(FenFuzz, BadInputNeverBreaksTheBoard)
{
    Fuzzer f;
    const int kInputs = 30000;
    int accepted = 0;
    int64_t leaves = 0;
    for (int i = 0; i < kInputs; i++) {
        int kind = i % 3;
        std::string text = kind == 0 ? f.RandomText() : kind == 1 ? f.Mutated() : f.RandomPlacement();
        // The reader's own limit is 255 characters plus the terminator.
        if (text.size() > 255)
            text.resize(255);
        if (!LoadPosition(text.c_str(), testBoard, &testSide))
            continue;
        accepted++;
        SCOPED_TRACE(text);
        ASSERT_TRUE(KeptStateMatchesPlacement(testBoard));

        // Writing and reading back gives the same position (the writer puts 0 for FIFTY).
        char written[96];
        BoardToForsythe(testBoard, testSide, 0, written);
        BOARD again;
        uint8_t side2;
        ASSERT_TRUE(LoadPosition(written, again, &side2)) << written;
        BOARD expect;
        memcpy(expect, testBoard, sizeof expect);
        expect[FIFTY] = 0;
        SetBoardSignature(expect, GetSignature(expect, testSide));
        EXPECT_EQ(memcmp(again, expect, sizeof again), 0) << written;
        EXPECT_EQ(side2, testSide);

        Snapshot before(testBoard);
        std::string why;
        EXPECT_TRUE(LegalityPassMatches(testBoard, testSide, &why)) << why;
        EXPECT_TRUE(LegalityPassMatches(testBoard, testSide ^ 0x30, &why)) << "other side: " << why;
        for (int32_t capturesOnly : {0, 1})
            EXPECT_TRUE(LegalListMatches(testBoard, testSide, capturesOnly, &why)) << why;
        CHESSMOVE list[MAX_MOVES];
        uint16_t count = 0, captures = 0;
        GenerateOnlyLegalMoves(testBoard, list, &count, testSide, 0);
        ASSERT_LE(count, MAX_MOVES);
        CHESSMOVE scratch[MAX_MOVES];
        EXPECT_EQ(CountLegalMoves(testBoard, scratch, testSide, false), count);
        for (int m = 0; m < count; m++) {
            ASSERT_FALSE(list[m].nFrom & 0x88);
            ASSERT_FALSE(list[m].nTo & 0x88);
            ASSERT_FALSE(list[m].wFlags & MF_ILLEGAL);
        }
        GenerateOnlyLegalMoves(testBoard, list, &captures, testSide, 1);
        ASSERT_LE(captures, count);
        EXPECT_TRUE(Snapshot(testBoard) == before);

        leaves += doPerft(testBoard, testSide, 2);
        // With two kings of a side the king cell follows whichever king moved
        // last, so only positions with at most one king per side come back exact.
        if (KingsOf(before.board, WHITE) <= 1 && KingsOf(before.board, BLACK) <= 1) {
            EXPECT_TRUE(Snapshot(testBoard) == before);
        }
        if (HasFailure())
            return;
    }
    printf("[ fuzz     ] %d inputs, %d accepted, %lld perft-2 leaves\n", kInputs, accepted,
           static_cast<long long>(leaves));
    EXPECT_GT(accepted, kInputs / 5);
}

}  // namespace
