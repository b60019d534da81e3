// SPDX-License-Identifier: GPL-3.0-or-later
// FEN.h - positions in and out as Forsyth-Edwards text.
#pragma once

#include "Defs.h"

extern const char* ForsytheSymbols;   // "KQRBNP": the index of a letter is its piece type
extern const char ePieceLabel[8];     // the same letters indexed by type, for writing

// Loads text into board and side (and the full-move number when the sixth field
// is there; moveNumber may be null), the material counters recounted from the
// placement. Returns 0, or -1 when the text is rejected; the signature cell is
// left 0 for the caller to fill.
int32_t ForsytheToBoard(const char* text, uint8_t* board, uint8_t* side, int32_t* moveNumber);

// Sets CASTLE_STATUS, the king cells, EP_SQ, CHECK_FLAG, the men words and
// the material counters from the placement.
void CharacterizeBoard(uint8_t* board);
// Sets CASTLE_STATUS to the rights the placement allows.
void CheckCastleLegality(uint8_t* board);

// Sets CASTLE_ANY_FILE from the rights, their rook cells and the kings.
void NoteCastleFiles(uint8_t* board);

// How castling rights are written: X-FEN ("KQkq", a rook's file letter where
// the letter would name another rook) or Shredder's (the rooks' files, "HAha").
enum class CastlingStyle { XFEN, SHREDDER };

// Writes the board with side to move as FEN into out (at least 96 characters)
// and returns out. The half-move field is always written as 0.
char* BoardToForsythe(const uint8_t* board, int side, int moveNumber, char* out,
                      CastlingStyle style = CastlingStyle::XFEN);

// The FEN of Chess960 start position number (0 to 959, 518 the standard
// array) in out (CHESS960_FEN_SIZE characters), or null for another number.
constexpr int CHESS960_FEN_SIZE = 64;
char* Chess960Fen(int number, CastlingStyle style, char* out);

// Appends one character to a zero-terminated text and returns the text.
char* StrCatC(char* text, char c);
