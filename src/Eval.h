// SPDX-License-Identifier: GPL-3.0-or-later
// Eval.h - static evaluation, pawn structure and the king-and-pawn ending.
#pragma once

#include "Defs.h"

// What the pawns alone decide, so that an evaluation need not visit them:
// their counts and rearmost rows per file, the weak and the doubled pawns'
// terms, and the passers that score (the front one of a file at most), whose
// own terms depend on the other men too and are worked out at every call.
// The structure of every placement of the pawns met is kept in a table, as
// the search meets the same few again and again (a pawn move made and taken
// back, its siblings').
struct PawnStructure {
    uint64_t files[2];      // PawnFiles of each colour: the placement, compared whole
    bool filled;            // files holds a placement (an empty entry would match no pawns)
    int8_t rank[2][10];     // rearmost pawn row per file 1..8; White 0 and Black 7
                            // where there is none, as in entries 0 and 9 always
    int8_t count[2][8];     // pawns per colour index and file
    int8_t passerCount[2];  // per colour index
    uint8_t passers[2][8];  // the scored passers' squares
    int32_t squares;        // White's view: the pawns' piece-square values
    int32_t weak;           // White's view: the weak pawns that are not scored passers
    int32_t doubled;        // White's view
};

constexpr int PAWN_TABLE_SIZE = 1024;  // entries, a power of two

// What an evaluation keeps between calls: one per search (each thread its
// own). Evaluate records the board and side it scores; the pawn structure of
// the last full evaluation stays for EvalWhitePawn and EvalBlackPawn.
struct EVALSTATE {
    const uint8_t* board = nullptr;  // the board of the last evaluation
    uint8_t side = WHITE;            // its side to move
    int32_t pawnsDirty = 1;          // the pawns may have moved: look at them again
    PawnStructure* pawns = pawnTable;  // the structure of the board's pawns
    int32_t passed[2][8] = {};       // EvalWhitePawn/EvalBlackPawn scored this side's passer on this file
    PawnStructure pawnTable[PAWN_TABLE_SIZE] = {};
};

// Score of board for side (16 White, 32 Black), bounded to [alpha, beta].
// The caller sets e->pawnsDirty when the pawns may have moved since e's last
// evaluation (a new board, or a pawn moved or taken).
int Evaluate(EVALSTATE* e, const uint8_t* board, int side, int alpha, int beta);
// The term of one pawn (file counted from 1) in its side's view, as a scan of
// the board in board order scores it: a passer only where e->passed has no
// mark yet for its file, which it then sets. Reads the board and the pawn
// structure of e's last full evaluation.
int EvalWhitePawn(EVALSTATE* e, int row, int file);
int EvalBlackPawn(EVALSTATE* e, int row, int file);

// King-and-pawn against king on board with side to move: 16 White wins, 32
// Black wins, 0 draw, -1 no verdict.
int EvaluateKPK(const uint8_t* board, int side, unsigned char whiteKing, unsigned char blackKing);
int CalcDistance(unsigned char a, unsigned char b);
int HasOpposition(unsigned char a, unsigned char b, int toMove);
