// SPDX-License-Identifier: GPL-3.0-or-later
// Defs.h - the shared vocabulary of Tarquen: board cells, piece and colour
// codes, the move record, move lists, principal variations, engine modes and
// the score scale, for every module that works with boards, moves or scores
// (the modules of text, options, logging and the platform do without it).
// Nothing here has state.
#pragma once

#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// The board: 128 bytes in 0x88 layout. Row 0 is rank 8, file 0 is the a-file.
// On-board cells hold piece bytes; off-board cells hold the game state and
// each side's men as a 64-bit word.
// ---------------------------------------------------------------------------
typedef uint8_t BOARD[128];

constexpr int KING_SQ = 8;         // cells 8 (White) and 9 (Black): king squares
constexpr int EP_SQ = 10;          // pawn that just advanced two squares, or NO_SQUARE
constexpr int CASTLE_STATUS = 11;  // castling rights, CASTLE_* bits
constexpr int CHECK_FLAG = 12;     // nonzero when the side to move is in check
constexpr int FIFTY = 13;          // half-move counter of the fifty-move rule
static_assert(CASTLE_STATUS == EP_SQ + 1 && CHECK_FLAG == EP_SQ + 2 && FIFTY == EP_SQ + 3,
              "a move record saves the four state cells as one block");
constexpr int CASTLE_ANY_FILE = 14; // nonzero when a right's king or rook stands off e, a or h (Chess960)
constexpr int SIGNATURE = 24;      // cells 24..27: 32-bit signature, low byte first
constexpr int CASTLE_ROOK = 28;    // cells 28..31: the square of each right's rook, in the order of the bits

constexpr uint8_t NO_SQUARE = 255;

constexpr int WHITE_MEN = 40;      // cells 40..47: the men word of White, below
constexpr int BLACK_MEN = 56;      // cells 56..63: that of Black
constexpr int PIECE_MEN = 72;      // cells 72..79: the men but the pawns, of both sides
constexpr int MEN_COUNT = 88;      // cells 88..93: White's men per type; 104..109 Black's
constexpr int WOOD = 94;           // cells 94..95: White's material, 16 bits; 110..111 Black's
constexpr int MEN_TOTAL = 120;     // cell 120: men on the board, kings and pawns included

// The FIFTY cell stops at its largest value instead of wrapping: from 100 on
// every count means the same to the rules, and a game may run on past 255
// reversible plies when nobody claims the draw.
constexpr uint8_t FIFTY_MAX = 255;
constexpr uint8_t FiftyAfterReversiblePly(uint8_t count) { return count < FIFTY_MAX ? count + 1 : FIFTY_MAX; }

constexpr int CASTLE_WHITE_KINGSIDE = 1;
constexpr int CASTLE_WHITE_QUEENSIDE = 2;
constexpr int CASTLE_BLACK_KINGSIDE = 4;
constexpr int CASTLE_BLACK_QUEENSIDE = 8;

// Colours are bit values; the other side is colour ^ 0x30.
constexpr int WHITE = 16;
constexpr int BLACK = 32;

// Piece types; a piece byte is colour | type, 0 is an empty square.
constexpr int KING = 0;
constexpr int QUEEN = 1;
constexpr int ROOK = 2;
constexpr int BISHOP = 3;
constexpr int KNIGHT = 4;
constexpr int PAWN = 5;

// Material by type; the last two entries are never used by a real piece.
constexpr int nPieceVals[8] = {0, 900, 500, 310, 310, 100, 0, 0};

constexpr int ColorIndex(int colour) { return colour == WHITE ? 0 : 1; }
constexpr int OtherSide(int colour) { return colour ^ 0x30; }
constexpr int PieceType(int piece) { return piece & 7; }
constexpr int PieceColor(int piece) { return piece & 0x30; }
constexpr bool OnBoard(int square) { return (square & 0x88) == 0; }
constexpr int Row(int square) { return square >> 4; }
constexpr int Col(int square) { return square & 7; }
// The compact square index of the signature and evaluation tables: a8 = 0, h1 = 63.
constexpr int Index64(int square) { return (square >> 4) * 8 + (square & 7); }

// Named squares used by the castling rules.
constexpr uint8_t SQ_A8 = 0x00, SQ_E8 = 0x04, SQ_H8 = 0x07;
constexpr uint8_t SQ_A1 = 0x70, SQ_E1 = 0x74, SQ_H1 = 0x77;

// Castling rights one at a time: right 0..3 is the bit 1 << right of
// CASTLE_STATUS (White's king side, White's queen side, Black's, Black's).
constexpr int CastleRightColour(int right) { return right < 2 ? WHITE : BLACK; }
constexpr bool CastleRightKingside(int right) { return (right & 1) == 0; }
constexpr int CastleRight(int colour, bool kingside) { return (colour == WHITE ? 0 : 2) + (kingside ? 0 : 1); }
// The first rank of colour (its row), and where king and rook stand after
// castling on one side: the g- and f-files, or the c- and d-files.
constexpr int HomeRow(int colour) { return colour == WHITE ? 0x70 : 0x00; }
constexpr int CastledKingSquare(int colour, bool kingside) { return HomeRow(colour) | (kingside ? 6 : 2); }
constexpr int CastledRookSquare(int colour, bool kingside) { return HomeRow(colour) | (kingside ? 5 : 3); }

inline uint32_t BoardSignature(const uint8_t* board)
{
    uint32_t s;
    std::memcpy(&s, board + SIGNATURE, 4);
    return s;
}

inline void SetBoardSignature(uint8_t* board, uint32_t s)
{
    std::memcpy(board + SIGNATURE, &s, 4);
}

// ---------------------------------------------------------------------------
// The move record. The generators fill nFrom, nTo, wFlags and nScore; whoever
// appends the move to a history fills dwSignature; MakeMove fills the undo
// fields that UnMakeMove reads back.
// ---------------------------------------------------------------------------
struct CHESSMOVE {
    uint8_t nFrom;
    uint8_t nTo;
    uint16_t wFlags;
    uint32_t dwSignature;
    int32_t nScore;
    uint32_t dwPrevSignature;
    uint8_t nPrevEPSquare;      // these four in the order of their cells,
    uint8_t nPrevCastleStatus;  // EP_SQ to FIFTY, so that they are saved
    uint8_t nPrevCheckFlag;     // and restored as one block
    uint8_t nPrevFifty;
    uint8_t nCaptureSquare;
    uint8_t nCapturedPiece;
};
static_assert(sizeof(CHESSMOVE) == 24, "the game record is 512 records of 24 bytes");

constexpr uint16_t MF_PROMOTED_TYPE = 0x0007;
constexpr uint16_t MF_EN_PASSANT = 0x0008;
constexpr uint16_t MF_CASTLE_QUEENSIDE = 0x0010;
constexpr uint16_t MF_CASTLE_KINGSIDE = 0x0020;
constexpr uint16_t MF_PROMOTION = 0x0040;
constexpr uint16_t MF_CHECK = 0x0080;
constexpr uint16_t MF_CAPTURE = 0x0100;
constexpr uint16_t MF_ILLEGAL = 0x0200;
constexpr uint16_t MF_NULL = 0x0800;
// Castling named by the king taking its own rook: nTo is the rook's square,
// not the king's destination. Every castling move but the standard one (king
// on e, rook in the corner) is named so, so that it never shares its squares
// with a plain king move.
constexpr uint16_t MF_ROOK_SQUARE = 0x1000;

constexpr int MAX_MOVES = 250;  // records in one move list; further moves are dropped
constexpr int MAX_PLY = 50;     // deepest search ply
constexpr int MAX_GAME_MOVES = 512;

// The same move as the generator marks it: squares and every flag.
inline bool SameMove(const CHESSMOVE& a, const CHESSMOVE& b)
{
    return a.nFrom == b.nFrom && a.nTo == b.nTo && a.wFlags == b.wFlags;
}

// The same action on the board: squares and promotion piece, whatever the
// marks of check and capture (a move as a user or an older search names it).
inline bool SameAction(const CHESSMOVE& a, const CHESSMOVE& b)
{
    if (a.nFrom != b.nFrom || a.nTo != b.nTo || (a.wFlags & MF_PROMOTION) != (b.wFlags & MF_PROMOTION))
        return false;
    return !(a.wFlags & MF_PROMOTION) || (a.wFlags & MF_PROMOTED_TYPE) == (b.wFlags & MF_PROMOTED_TYPE);
}

// A principal variation: the line a node found, its own move first.
struct PV {
    int32_t nCount;
    CHESSMOVE cmMoves[MAX_PLY];
};

// ---------------------------------------------------------------------------
// Men words: the squares of a side's men, and those of the pieces (the men
// but the pawns) of both sides, one bit a square (bit Index64(square): a8 is
// bit 0, h1 bit 63), kept in the board's border cells WHITE_MEN, BLACK_MEN
// and PIECE_MEN so that a copy of the 128 cells copies them too.
// They follow from the squares' cells alone: MakeMove and UnMakeMove keep
// them in step, and whoever else writes a square's cell calls SetMenWords
// once done.
// ---------------------------------------------------------------------------
inline uint64_t MenWord(const uint8_t* board, int cell)
{
    uint64_t w;
    std::memcpy(&w, board + cell, 8);
    return w;
}

inline void SetMenWord(uint8_t* board, int cell, uint64_t w)
{
    std::memcpy(board + cell, &w, 8);
}

// The cell of the men word of colour (WHITE or BLACK).
constexpr int MenCell(int colour) { return colour + (WHITE_MEN - WHITE); }
static_assert(MenCell(BLACK) == BLACK_MEN, "the colours' words follow their colour bits");

constexpr uint64_t SquareBit(int square) { return uint64_t{1} << Index64(square); }

// Whether a square's byte holds a piece: a man, not a pawn.
constexpr bool IsPiece(int cell) { return cell != 0 && PieceType(cell) != PAWN; }

// ---------------------------------------------------------------------------
// Material counters, in the border cells beside the men words: the men of a
// side per type, its material (pawns included, kings worth nothing) and the
// men on the board. Like the men words they follow from the squares' cells:
// MakeMove and UnMakeMove keep them in step, SetMenWords recounts them.
// A side is named by its colour index (0 White, 1 Black).
// ---------------------------------------------------------------------------
constexpr int CountCell(int colourIndex, int type) { return MEN_COUNT + 16 * colourIndex + type; }
constexpr int WoodCell(int colourIndex) { return WOOD + 16 * colourIndex; }

inline int PieceCount(const uint8_t* board, int colourIndex, int type)
{
    return board[CountCell(colourIndex, type)];
}

inline int Wood(const uint8_t* board, int colourIndex)
{
    uint16_t w;
    std::memcpy(&w, board + WoodCell(colourIndex), 2);
    return w;
}

inline void AddWood(uint8_t* board, int colourIndex, int change)
{
    const uint16_t w = static_cast<uint16_t>(Wood(board, colourIndex) + change);
    std::memcpy(board + WoodCell(colourIndex), &w, 2);
}

inline int MenTotal(const uint8_t* board) { return board[MEN_TOTAL]; }

// The men words and material counters of a board whose squares' cells are set.
inline void SetMenWords(uint8_t* board)
{
    uint64_t men[2] = {0, 0}, pieces = 0;
    uint8_t counts[2][6] = {};
    int wood[2] = {0, 0}, total = 0;
    for (int square = 0; square < 128; square++) {
        if ((square & 0x88) || !board[square])
            continue;
        const int ci = PieceColor(board[square]) == WHITE ? 0 : 1, type = PieceType(board[square]);
        men[ci] |= SquareBit(square);
        if (IsPiece(board[square]))
            pieces |= SquareBit(square);
        if (type <= PAWN) {
            counts[ci][type]++;
            wood[ci] += nPieceVals[type];
            total++;
        }
    }
    SetMenWord(board, WHITE_MEN, men[0]);
    SetMenWord(board, BLACK_MEN, men[1]);
    SetMenWord(board, PIECE_MEN, pieces);
    for (int ci = 0; ci < 2; ci++) {
        std::memcpy(board + CountCell(ci, KING), counts[ci], 6);
        std::memset(board + WoodCell(ci), 0, 2);
        AddWood(board, ci, wood[ci]);
    }
    board[MEN_TOTAL] = static_cast<uint8_t>(total);
}

// ---------------------------------------------------------------------------
// Scores: centipawns from the side to move's view.
// ---------------------------------------------------------------------------
constexpr int MATE = 32767;          // a side mated at ply p scores p - MATE
constexpr int MATE_BOUND = 32717;    // beyond +-MATE_BOUND a score is a mate score
constexpr int INFINITY_SCORE = 32768;
constexpr int NO_EVAL = 0xDEAD;      // no score yet

// What the engine is doing, and what a running search is asked to do.
enum { ENGINE_IDLE = 0, ENGINE_THINKING = 1, ENGINE_PONDERING = 2, ENGINE_ANALYZING = 3 };
enum { CMD_NONE = 0, CMD_MOVE_NOW = 1, CMD_ABORT = 2, CMD_PONDER = 3 };
