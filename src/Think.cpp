// Think.cpp - STUB except doPerft; replaced by the real search.
#include "Think.h"
#include "MoveGen.h"

BOARD ptEvalBoard;
uint8_t nEvalSideToMove = WHITE;
int nEvalPly, nMaxEvalPly;
CHESSMOVE cmEvalGameMoveList[MAX_GAME_MOVES];
int nEvalMove;
CHESSMOVE cmEvalMoveList[MAX_PLY][MAX_MOVES];
int nSearchNodes, nExtDepth, nQuiesceDepth, bFollowPV, bIsNullOk, bKeepThinking;
int nCurEval = NO_EVAL, nPrevEval = NO_EVAL;
PV evalPV, prevDepthPV;
CHESSMOVE cmBestMove;
KILLERSLOT cmKillers[MAX_PLY + 2][2];
int32_t cmHistory[128][128];

void ScoreMoves(CHESSMOVE*, int) {}
void GetNextMove(CHESSMOVE*, int) {}
void UpdateKiller(int, const CHESSMOVE*, int) {}
void ClearKillers(int) {}
void UpdateHistory(const CHESSMOVE*, int) {}
void ClearHistory() {}
int CheckTimeRemaining() { return 0; }
int IsNullOk() { return 1; }
int Quiesce(int alpha, int, PV*, unsigned char) { return alpha; }
int AlphaBeta(int, int alpha, int, PV*, int) { return alpha; }
int Think(int) { return 0; }

// Counts the leaves of the legal move tree; the last ply is counted from the
// list length instead of being made.
int64_t doPerft(int depth)
{
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0;
    GenerateOnlyLegalMoves(ptEvalBoard, list, &count, nEvalSideToMove, 0);
    if (depth <= 1)
        return depth == 1 ? count : 0;
    int64_t total = 0;
    for (int i = 0; i < count; i++) {
        MakeMove(&list[i], ptEvalBoard);
        nEvalSideToMove ^= 0x30;
        total += doPerft(depth - 1);
        UnMakeMove(&list[i], ptEvalBoard);
        nEvalSideToMove ^= 0x30;
    }
    return total;
}
