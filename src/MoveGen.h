// SPDX-License-Identifier: GPL-3.0-or-later
// MoveGen.h - board operations and move generation: square names, the
// pseudo-legal generators, attack detection, making and unmaking moves, and
// the legal move list every other module gets its moves from.
#pragma once

#include "Defs.h"

// Directions of sliding pieces and the king; the index into Travel.
enum EnumDir {
    DIR_NORTH = 1, DIR_EAST = 2, DIR_SOUTH = 3, DIR_WEST = 4,
    DIR_NORTHEAST = 5, DIR_SOUTHEAST = 6, DIR_SOUTHWEST = 7, DIR_NORTHWEST = 8
};
constexpr int8_t Travel[9] = {0, -16, 1, 16, -1, -15, 17, 15, -17};
constexpr int8_t KnightTravel[9] = {0, -31, 18, 31, -18, -14, 33, 14, -33};

// Writes the two-character name of an on-board square ("e4") into out.
char* SquareName(int square, char* out);

// Appends a move unless the list already holds MAX_MOVES entries.
void AddToMoveList(CHESSMOVE* list, uint16_t* count, int from, int to, int flags, int score);

void GenerateKQRBMoves(const uint8_t* board, int from, CHESSMOVE* list, uint16_t* count, int32_t capturesOnly);
void GenerateKnightMoves(const uint8_t* board, int from, CHESSMOVE* list, uint16_t* count, int32_t capturesOnly);
void GeneratePawnMoves(const uint8_t* board, int from, CHESSMOVE* list, uint16_t* count, int32_t capturesOnly);
void GenerateEnPassant(const uint8_t* board, int from, CHESSMOVE* list, uint16_t* count);
void GenerateCastles(const uint8_t* board, CHESSMOVE* list, uint16_t* count, int side);
bool IsPromotingRow(int square, int side);
bool MaybeAddPawnPromotions(const uint8_t* board, CHESSMOVE* list, uint16_t* count, int side, int from, int to, int flags);
void MaybePawnCapture(const uint8_t* board, int from, int dir, int side, CHESSMOVE* list, uint16_t* count);

// Attack detection.
int32_t SquareThreatened(const uint8_t* board, int square, int attacker);
bool Threatener(int type, int colour, int dir, int distance);
int32_t KingInDanger(const uint8_t* board, int side);
int SideToMoveInCheck(const uint8_t* board);
// Legality pass: marks MF_ILLEGAL and MF_CHECK (+0x100000) on list[0..count-1]
// for side; legalCount receives count minus the illegal moves. The board is
// changed during the pass and restored.
void CheckForChecks(uint8_t* board, CHESSMOVE* list, uint16_t count, uint16_t* legalCount, int side);

// Making and unmaking; the undo state lives in the move record.
void MakeMove(CHESSMOVE* move, uint8_t* board);
// MakeMove for a move whose SignatureAfter is known already.
void MakeMoveKnowing(CHESSMOVE* move, uint8_t* board, uint32_t signature);
void UnMakeMove(CHESSMOVE* move, uint8_t* board);
void MakeNullMove(CHESSMOVE* move, uint8_t* board);
void UnMakeNullMove(CHESSMOVE* move, uint8_t* board);
void UpdateCastleStatus(uint8_t* board, int from, int to);
// The signature the board will have once move is made on it (as MakeMove
// leaves it), found without making the move.
uint32_t SignatureAfter(const uint8_t* board, const CHESSMOVE& move);
// The same for a null move.
uint32_t SignatureAfterNull(const uint8_t* board);

// Exactly the legal moves of side, in generation order, scored and marked for
// check. capturesOnly nonzero: captures, en passant and promotions only.
void GenerateOnlyLegalMoves(uint8_t* board, CHESSMOVE* list, uint16_t* count, int side, int32_t capturesOnly);
// The same list; afterLegalMove says that the position was reached by one of
// those moves for which MayHideCheck is false, or by a null move made out of
// no check: the side that just moved is not in check and the check flag is
// right, which the generator then need not test.
void GenerateLegalMoves(uint8_t* board, CHESSMOVE* list, uint16_t* count, int side, int32_t capturesOnly,
                        bool afterLegalMove);
// Whether a legal move's check mark may leave the check flag wrong: castling's
// rook can give a check that the mark does not see.
inline bool MayHideCheck(const CHESSMOVE& m)
{
    return (m.wFlags & (MF_CASTLE_KINGSIDE | MF_CASTLE_QUEENSIDE)) != 0;
}
// How many legal moves side has; list is scratch space for MAX_MOVES records.
// afterLegalMove as for GenerateLegalMoves.
int CountLegalMoves(uint8_t* board, CHESSMOVE* list, int side, bool afterLegalMove);
