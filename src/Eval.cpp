// Eval.cpp - STUB, replaced by the real evaluation.
#include "Eval.h"
int32_t nTotalWood[2], nTotalPieces, nPieces[12];
int32_t nPawnRank[2][10], bPassed[2][8], nPawns[2][8], bPawnsDirty;
int Evaluate(int alpha, int beta) { return 0 < alpha ? alpha : 0 > beta ? beta : 0; }
int EvalWhitePawn(int, int) { return 0; }
int EvalBlackPawn(int, int) { return 0; }
int EvaluateKPK(unsigned char, unsigned char) { return -1; }
int CalcDistance(unsigned char, unsigned char) { return 0; }
int HasOpposition(unsigned char, unsigned char, int) { return 0; }
