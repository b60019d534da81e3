// MoveGen.cpp - STUB, replaced by the real move generator.
#include "MoveGen.h"
char* SquareName(int square, char* out) { out[0] = char('a' + (square & 7)); out[1] = char('8' - (square >> 4)); out[2] = 0; return out; }
void AddToMoveList(CHESSMOVE*, uint16_t*, int, int, int, int) {}
void GenerateKQRBMoves(const uint8_t*, int, CHESSMOVE*, uint16_t*, int32_t) {}
void GenerateKnightMoves(const uint8_t*, int, CHESSMOVE*, uint16_t*, int32_t) {}
void GeneratePawnMoves(const uint8_t*, int, CHESSMOVE*, uint16_t*, int32_t) {}
void GenerateEnPassant(const uint8_t*, int, CHESSMOVE*, uint16_t*) {}
void GenerateCastles(const uint8_t*, CHESSMOVE*, uint16_t*, int) {}
bool IsPromotingRow(int, int) { return false; }
bool MaybeAddPawnPromotions(const uint8_t*, CHESSMOVE*, uint16_t*, int, int, int, int) { return false; }
void MaybePawnCapture(const uint8_t*, int, int, int, CHESSMOVE*, uint16_t*) {}
int32_t SquareThreatened(const uint8_t*, int, int) { return 0; }
bool Threatener(int, int, int, int) { return false; }
int32_t KingInDanger(const uint8_t*, int) { return 0; }
int SideToMoveInCheck(const uint8_t* board) { return board[CHECK_FLAG]; }
void CheckForChecks(uint8_t*, CHESSMOVE*, uint16_t count, uint16_t* legalCount, int) { *legalCount = count; }
void MakeMove(CHESSMOVE*, uint8_t*) {}
void UnMakeMove(CHESSMOVE*, uint8_t*) {}
void MakeNullMove(CHESSMOVE*, uint8_t*) {}
void UnMakeNullMove(CHESSMOVE*, uint8_t*) {}
void UpdateCastleStatus(uint8_t*, int, int) {}
void GenerateOnlyLegalMoves(uint8_t*, CHESSMOVE*, uint16_t* count, int, int32_t) { *count = 0; }
