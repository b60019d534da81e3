// SPDX-License-Identifier: GPL-3.0-or-later
// LongGame.h - a legal game of 682 plies, longer than the game record, from a
// constructed position where Black always has exactly one legal move.
#pragma once

#include <string>
#include <vector>

// Black's king can only shuttle a8-b8: its pawn is blocked, and White's king
// and bishop cover b7, c7 and c8 for good. White's rook walks the first rank
// (never to b1) and White's f, g and h pawns step up one square at a time.
inline const char* kShuttleFen = "k7/p7/P1K1B3/8/8/8/5PPP/4R3 w - - 0 1";

struct LongGame {
    std::vector<std::string> white;  // White's moves; Black answers each
    std::vector<std::string> black;  // Black's only reply to each
    std::vector<size_t> pawnMoves;   // indices in white of the pawn moves
};

// Fifteen stretches, each opened by a pawn step: fourteen of 19 rook moves
// touring e1 d1 c1 a1 (positions repeat every 8 plies), and a last one of 60,
// which leaves the tour for f1 g1 h1 g1 ... after its 48th rook move, so that
// White's 50th rook move (the 101st ply after the pawn step) reaches a new
// position: the fifty-move claim, before repetitions take over again.
inline LongGame MakeLongGame()
{
    LongGame game;
    const char* tour[] = {"e1", "d1", "c1", "a1"};
    const char* coda[] = {"f1", "g1", "h1", "g1"};
    std::string rook = "e1";
    int pawnRank[3] = {2, 2, 2};
    for (int stretch = 0; stretch < 15; stretch++) {
        const int file = stretch % 3;
        const std::string pawnFile(1, static_cast<char>('f' + file));
        game.pawnMoves.push_back(game.white.size());
        game.white.push_back(pawnFile + std::to_string(pawnRank[file]) + pawnFile + std::to_string(pawnRank[file] + 1));
        pawnRank[file]++;
        const int rookMoves = stretch < 14 ? 19 : 60;
        for (int i = 1; i <= rookMoves; i++) {
            const std::string to = i <= 48 ? tour[i % 4] : coda[(i - 49) % 4];
            game.white.push_back(rook + to);
            rook = to;
        }
    }
    for (size_t i = 0; i < game.white.size(); i++)
        game.black.push_back(i % 2 == 0 ? "a8b8" : "b8a8");
    return game;
}
