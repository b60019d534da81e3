// SPDX-License-Identifier: GPL-3.0-or-later
// Eval.h - static evaluation, pawn structure and the king-and-pawn ending.
#pragma once

#include "Defs.h"

// The position being worked on: the search board, a copy of the game board
// that the search (and "eval", perft) make their moves on.
extern BOARD ptEvalBoard;
extern uint8_t nEvalSideToMove;  // side to move on ptEvalBoard

// Pawn structure.
extern int32_t bPassed[2][8];     // EvalWhitePawn/EvalBlackPawn scored a passer of this side and file
extern int32_t bPawnsDirty;       // the pawns may have moved: the evaluation must look at them again

// Score of ptEvalBoard for nEvalSideToMove, bounded to [alpha, beta].
int Evaluate(int alpha, int beta);
// The term of one pawn (file counted from 1) in its side's view, as a scan of
// the board in board order scores it: a passer only where bPassed has no mark
// yet for its file, which it then sets. Reads the pawn structure that the
// last full evaluation found.
int EvalWhitePawn(int row, int file);
int EvalBlackPawn(int row, int file);

// King-and-pawn against king: 16 White wins, 32 Black wins, 0 draw, -1 no verdict.
int EvaluateKPK(unsigned char whiteKing, unsigned char blackKing);
int CalcDistance(unsigned char a, unsigned char b);
int HasOpposition(unsigned char a, unsigned char b, int toMove);
