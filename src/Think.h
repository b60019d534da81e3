// SPDX-License-Identifier: GPL-3.0-or-later
// Think.h - the search: iterative deepening, alpha-beta, quiescence, move
// ordering, the clock test and perft, with the search state they share.
#pragma once

#include "Defs.h"

// Search state; Think() initialises it at every iteration.
extern BOARD ptEvalBoard;              // the search board, a copy of the game board
extern uint8_t nEvalSideToMove;        // side to move on ptEvalBoard
extern int nEvalPly;                   // distance of the current node from the root
extern int nMaxEvalPly;                // deepest ply reached in the iteration
extern CHESSMOVE cmEvalGameMoveList[MAX_GAME_MOVES];  // game record + search path
extern int nEvalMove;                  // records in cmEvalGameMoveList
extern CHESSMOVE cmEvalMoveList[MAX_PLY][MAX_MOVES];  // one move list per ply
extern int nSearchNodes;               // nodes visited; reset before each search
extern int nExtDepth;                  // extended moves on the current path
extern int nQuiesceDepth;              // quiescence plies below the main search
extern int bFollowPV;                  // the path still follows prevDepthPV
extern int bIsNullOk;                  // null moves allowed (material test)
extern int bKeepThinking;              // the root just failed low or high
extern int nCurEval;                   // root's best score in this iteration, or NO_EVAL
extern int nPrevEval;                  // score of the last completed iteration, or NO_EVAL
extern PV evalPV;                      // the root's line in this iteration
extern PV prevDepthPV;                 // the line of the previous iteration
extern CHESSMOVE cmBestMove;           // the move the engine will play

// Move ordering memories.
struct KILLERSLOT {
    CHESSMOVE move;
    int score;  // -32768 when empty
};
extern KILLERSLOT cmKillers[MAX_PLY + 2][2];
extern int32_t cmHistory[128][128];

// Limits a UCI "go" sets: a node count (0 for none) and the root moves to
// search (all of them when nRootMoves is 0).
extern uint32_t nNodeLimit;
extern CHESSMOVE cmRootMoves[MAX_MOVES];
extern int nRootMoves;

void ScoreMoves(CHESSMOVE* list, int count);
void GetNextMove(CHESSMOVE* list, int count);
void UpdateKiller(int ply, const CHESSMOVE* move, int score);
void ClearKillers(int scoresOnly);
void UpdateHistory(const CHESSMOVE* move, int depth);
void ClearHistory();

// 1 while the search may go on, 0 when it must stop.
int CheckTimeRemaining();

int IsNullOk();
int Quiesce(int alpha, int beta, PV* pv, unsigned char recaptureSquare);
int AlphaBeta(int depth, int alpha, int beta, PV* pv, int bNullSearch);
int Think(int depth);

// Leaf count of the legal move tree of ptEvalBoard / nEvalSideToMove; depth >= 1.
int64_t doPerft(int depth);
