// SPDX-License-Identifier: GPL-3.0-or-later
// perft - counts the leaf nodes of the legal move tree of a FEN position.
//
//   perft "<FEN>" <depth> [divide]
//
// Prints the leaf count; with "divide", first the count under each root move
// ("e2e4: 20", promotions as "e7e8Q: 3", castling other than e1g1/e1c1 as the
// king taking its rook), in the order the generator gives them. The FEN's
// castling field may be X-FEN's (KQkq, a file for an inner rook) or
// Shredder's (HAha).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FEN.h"
#include "Hash.h"
#include "MoveGen.h"
#include "Think.h"

// Move text as the engine writes it: squares in lower case, then the promotion letter.
static void MoveText(const CHESSMOVE& move, char* out)
{
    char from[3], to[3];
    SquareName(move.nFrom, from);
    SquareName(move.nTo, to);
    int n = snprintf(out, 8, "%s%s", from, to);
    if (move.wFlags & MF_PROMOTION)
        snprintf(out + n, 8 - n, "%c", ePieceLabel[move.wFlags & MF_PROMOTED_TYPE]);
}

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && strcmp(argv[3], "divide") != 0)) {
        fprintf(stderr, "usage: perft \"<FEN>\" <depth> [divide]\n");
        return 2;
    }
    int depth = atoi(argv[2]);
    if (depth < 1) {
        fprintf(stderr, "perft: depth must be 1 or more\n");
        return 2;
    }
    static BOARD board;
    static uint8_t side = WHITE;
    if (ForsytheToBoard(argv[1], board, &side, nullptr) != 0) {
        fprintf(stderr, "perft: rejected FEN: %s\n", argv[1]);
        return 1;
    }
    SetBoardSignature(board, GetSignature(board, side));
    board[CHECK_FLAG] = static_cast<uint8_t>(KingInDanger(board, side));

    if (argc == 3) {
        printf("%lld\n", static_cast<long long>(doPerft(board, side, depth)));
        return 0;
    }
    const long long total = PerftDivide(board, side, depth, [](const CHESSMOVE& move, int64_t leaves) {
        char text[8];
        MoveText(move, text);
        printf("%s: %lld\n", text, static_cast<long long>(leaves));
    });
    printf("%lld\n", total);
    return 0;
}
