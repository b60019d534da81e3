// SPDX-License-Identifier: GPL-3.0-or-later
// Eval.cpp - the static evaluation: material, piece-square tables, piece
// terms, pawn structure, king placement by game phase, draw rules for
// insufficient material and the king-and-pawn-against-king verdicts.
//
// The score is built in White's view (positive is good for White) and turned
// into the side to move's view only where the evaluation returns. The scan's
// working values are locals of Evaluate; what survives a call lives in the
// caller's EVALSTATE: the pawn structure table with its entry for the board's
// pawns (pawns), the passers the scan scored (passed, which EvalWhitePawn and
// EvalBlackPawn read) and pawnsDirty, cleared once the structure is found.

#include "Eval.h"

namespace {

using Table = int32_t[64];

// Piece-square tables, row 0 (the opponent's back rank) first; Black reads them
// mirrored top to bottom.
constexpr Table nQueenTable = {
    -10, 0, 0, 0, 0, 0, 0, -10,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    -10, 0, 0, 0, 0, 0, 0, -10,
};

constexpr Table nRookTable = {
    0, 0, 0, 0, 0, 0, 0, 0,
    20, 20, 25, 30, 30, 25, 20, 20,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};

constexpr Table nBishopTable = {
    -20, -15, -10, -10, -10, -10, -15, -20,
    -15, 7, 5, 4, 4, 5, 7, -15,
    -10, 5, 10, 8, 8, 10, 5, -10,
    -10, 4, 8, 14, 14, 8, 4, -10,
    -10, 4, 8, 14, 14, 8, 4, -10,
    -10, 5, 10, 8, 8, 10, 5, -10,
    -20, 7, 5, 4, 4, 5, 7, -20,
    -25, -20, -15, -10, -10, -15, -20, -25,
};

constexpr Table nKnightTable = {
    -12, -8, -4, -2, -2, -4, -8, -12,
    -8, 0, 0, 4, 4, 0, 0, -8,
    -4, 0, 4, 8, 8, 4, 0, -4,
    -2, 6, 8, 12, 12, 8, 6, -2,
    -2, 4, 8, 12, 12, 8, 4, -2,
    -4, 2, 6, 10, 10, 6, 2, -4,
    -8, 0, 2, 2, 2, 2, 0, -8,
    -12, -8, -4, -2, -2, -4, -8, -12,
};

// Bonus of a knight defended by a pawn that no enemy pawn can chase away;
// only rows 0 to 3 of the owner's view are ever read.
constexpr Table nKnightOutpostTable = {
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 4, 6, 6, 4, 0, 0,
    0, 2, 6, 12, 12, 6, 2, 0,
    0, 2, 6, 10, 10, 6, 2, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};

constexpr Table nPawnTable = {
    0, 0, 0, 0, 0, 0, 0, 0,
    15, 20, 25, 30, 30, 25, 20, 15,
    10, 15, 20, 25, 25, 20, 15, 10,
    5, 10, 15, 20, 20, 15, 10, 5,
    3, 7, 10, 15, 15, 10, 7, 3,
    2, 4, 7, 10, 10, 7, 4, 2,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};

// King shelter while the opponent still has much material.
constexpr Table nKingTable = {
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -30, -30, -30, -40, -40, -30, -30, -30,
    10, 15, 10, 0, 0, 10, 15, 10,
    20, 25, 20, 0, 0, 20, 25, 20,
};

// King activity once the opponent's pieces are few.
constexpr Table nEndgameKingTable = {
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 2, 4, 6, 6, 4, 2, 0,
    0, 4, 8, 12, 12, 8, 4, 0,
    0, 6, 10, 15, 15, 10, 6, 0,
    0, 4, 8, 12, 12, 8, 4, 0,
    0, 2, 4, 6, 6, 4, 2, 0,
    0, 1, 2, 4, 4, 2, 1, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};

// Drives a bare king to the edge and the corners; symmetric, read unmirrored.
constexpr Table nLoneKingTable = {
    -80, -60, -60, -60, -60, -60, -60, -80,
    -60, -30, -30, -30, -30, -30, -30, -60,
    -60, -30, 0, 0, 0, 0, -30, -60,
    -60, -30, 0, 30, 30, 0, -30, -60,
    -60, -30, 0, 30, 30, 0, -30, -60,
    -60, -30, 0, 0, 0, 0, -30, -60,
    -60, -30, -30, -30, -30, -30, -30, -60,
    -80, -60, -60, -60, -60, -60, -60, -80,
};

// The table value of every man in White's view, indexed by piece byte - WHITE
// (0 to 5 White, 16 to 21 Black) and 0x88 square: one read per man. Kings are
// worth 0 here: the evaluation places them by game phase.
struct SquareValues {
    int16_t v[22][128];
};

constexpr SquareValues MakeSquareValues()
{
    SquareValues t{};
    const int32_t* tables[6] = {nullptr, nQueenTable, nRookTable, nBishopTable, nKnightTable, nPawnTable};
    for (int c = 0; c < 2; c++)
        for (int type = QUEEN; type <= PAWN; type++)
            for (int sq = 0; sq < 128; sq++) {
                if (!OnBoard(sq))
                    continue;
                int own = (c ? 7 - Row(sq) : Row(sq)) * 8 + Col(sq);
                t.v[c * 16 + type][sq] = static_cast<int16_t>((c ? -1 : 1) * tables[type][own]);
            }
    return t;
}

constexpr SquareValues kSquareValues = MakeSquareValues();

constexpr uint8_t WHITE_PAWN = WHITE | PAWN;
constexpr uint8_t BLACK_PAWN = BLACK | PAWN;
constexpr uint8_t WHITE_ROOK = WHITE | ROOK;
constexpr uint8_t WHITE_QUEEN = WHITE | QUEEN;
constexpr uint8_t BLACK_ROOK = BLACK | ROOK;
constexpr uint8_t BLACK_QUEEN = BLACK | QUEEN;

// White's score bounded to the window, in the side to move's view.
inline int Bound(EVALSTATE* e, int whiteScore, int alpha, int beta)
{
    int m = e->side == WHITE ? whiteScore : -whiteScore;
    if (m < alpha)
        return alpha;
    if (m > beta)
        return beta;
    return m;
}

// A draw score that still respects the caller's window.
inline int DrawScore(int alpha, int beta)
{
    return 0 < alpha ? alpha : 0 > beta ? beta : 0;
}

// Whether the square at row, file holds exactly this pawn; a square off the
// board holds none.
inline bool PawnAt(EVALSTATE* e, int row, int file, uint8_t pawn)
{
    return row >= 0 && row <= 7 && e->board[(row << 4) | file] == pawn;
}

// Whether a pawn of either colour stands on row, file (false off the board).
inline bool AnyPawnAt(EVALSTATE* e, int row, int file)
{
    return row >= 0 && row <= 7 && PieceType(e->board[(row << 4) | file]) == PAWN;
}

inline bool IsLight(int square) { return ((Row(square) + Col(square)) & 1) == 0; }

// ---------------------------------------------------------------------------
// Pawns. A pawn is given by its row and its file counted from 1 (the entries
// of rank below); the terms are in its own side's view.
// ---------------------------------------------------------------------------


// -7 for a White pawn that no White pawn on a neighbouring file stands level
// with or behind.
inline int WeakWhitePawn(EVALSTATE* e, int row, int file)
{
    const int8_t* W = e->pawns->rank[0];
    return (W[file - 1] < row && W[file + 1] < row) ? -7 : 0;
}

inline int WeakBlackPawn(EVALSTATE* e, int row, int file)
{
    const int8_t* B = e->pawns->rank[1];
    return (B[file - 1] > row && B[file + 1] > row) ? -7 : 0;
}

// No Black pawn ahead of the White pawn on its own or a neighbouring file.
inline bool WhitePasses(EVALSTATE* e, int row, int file)
{
    const int8_t* B = e->pawns->rank[1];
    return !(B[file - 1] < row || B[file] < row || B[file + 1] < row);
}

inline bool BlackPasses(EVALSTATE* e, int row, int file)
{
    const int8_t* W = e->pawns->rank[0];
    return !(W[file - 1] > row || W[file] > row || W[file + 1] > row);
}

// A Black pawn further down the file than row (up to row 6).
inline bool BlackPawnAhead(EVALSTATE* e, int row, int file)
{
    for (int r = row + 1; r <= 6; r++)
        if (e->board[(r << 4) | (file - 1)] == BLACK_PAWN)
            return true;
    return false;
}

// 30 for a rook or queen of the passer's side behind it on its file, the
// first man met going from the passer's row by step rows at a time; kings are
// looked through.
int RookBehind(EVALSTATE* e, int row, int file, int step, uint8_t rook, uint8_t queen)
{
    for (int r = row + step; r >= 0 && r <= 7; r += step) {
        uint8_t piece = e->board[(r << 4) | (file - 1)];
        if (PieceType(piece) != 0)
            return (piece == rook || piece == queen) ? 30 : 0;
    }
    return 0;
}

// The whole term of a White passer whose weak-pawn term is result: its
// advance, a rook or queen behind it, and the race with the enemy king when
// few men are left.
int WhitePasser(EVALSTATE* e, int row, int file, int result)
{
    result += 10 * (7 - row);
    if (row == 1)
        result += 50;
    result += RookBehind(e, row, file, 1, WHITE_ROOK, WHITE_QUEEN);

    if (MenTotal(e->board) > 10)
        return result;
    uint8_t blackKing = e->board[KING_SQ + 1];
    int d = CalcDistance(blackKing, static_cast<unsigned char>(file - 1));
    if (e->side == BLACK)
        d--;
    if (d > row)
        return 2 * result;
    if ((file == 1 && blackKing == SQ_A8) || (file == 8 && blackKing == SQ_H8))
        return -80;
    return result;
}

int BlackPasser(EVALSTATE* e, int row, int file, int result)
{
    result += 10 * row;
    if (row == 6)
        result += 50;
    result += RookBehind(e, row, file, -1, BLACK_ROOK, BLACK_QUEEN);

    if (MenTotal(e->board) > 10)
        return result;
    uint8_t whiteKing = e->board[KING_SQ];
    int d = CalcDistance(whiteKing, static_cast<unsigned char>(0x70 | (file - 1)));
    if (e->side == WHITE)
        d--;
    if (d > 7 - row)
        return 2 * result;
    if ((file == 1 && whiteKing == SQ_A1) || (file == 8 && whiteKing == SQ_H1))
        return -80;
    return result;
}

// Doubled and tripled pawns of both sides on one file, White's view.
int DoubledPawns(int white, int black)
{
    int score = 0;
    if (white == 2)
        score -= black ? 40 : 20;
    else if (white >= 3)
        score -= black ? 70 : 50;
    if (black == 2)
        score += white ? 40 : 20;
    else if (black >= 3)
        score += white ? 70 : 50;
    return score;
}

// The cells of a row word that hold pawn (WHITE_PAWN or BLACK_PAWN), each
// marked by the top bit of its byte alone. A cell holds 0 or a colour bit
// (0x10 or 0x20) with a type from 0 to 5: kept to the pawn's colour bit and
// the type bits, only the pawn itself comes to pawn, and adding 0x80 - pawn
// carries into the top bit for it alone, never into the next byte.
inline uint64_t PawnMarks(uint64_t cells, uint8_t pawn)
{
    constexpr uint64_t EVERY_BYTE = 0x0101010101010101ull;
    constexpr uint64_t TOP_BITS = 0x8080808080808080ull;
    const uint64_t kept = cells & ((pawn | 7) * EVERY_BYTE);
    return (kept + (0x80 - pawn) * EVERY_BYTE) & TOP_BITS;
}

// The pawns of each colour as a word whose byte for file f (in memory order)
// holds the rows of that file's pawns, row r as bit r; one pass over the
// board's row words, without visiting the pawns one by one.
void PawnFiles(EVALSTATE* e, uint64_t& white, uint64_t& black)
{
    white = black = 0;
    for (int row = 0; row < 8; row++) {
        uint64_t cells;
        std::memcpy(&cells, e->board + (row << 4), 8);
        white |= PawnMarks(cells, WHITE_PAWN) >> (7 - row);
        black |= PawnMarks(cells, BLACK_PAWN) >> (7 - row);
    }
}

// The byte for file of a word laid out like a row word (in a PawnFiles word:
// the rows of that file's pawns).
inline int FileByte(uint64_t files, int file)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<int>(files >> (56 - 8 * file)) & 0xFF;
#else
    return static_cast<int>(files >> (8 * file)) & 0xFF;
#endif
}

// The number of set bits of every byte of a word, each in its own byte.
inline uint64_t BitsPerByte(uint64_t word)
{
    constexpr uint64_t PAIRS = 0x5555555555555555ull;
    constexpr uint64_t NIBBLE_HALVES = 0x3333333333333333ull;
    constexpr uint64_t NIBBLES = 0x0F0F0F0F0F0F0F0Full;
    word -= (word >> 1) & PAIRS;
    word = (word & NIBBLE_HALVES) + ((word >> 2) & NIBBLE_HALVES);
    return (word + (word >> 4)) & NIBBLES;
}

inline int LowestRow(int rows) { return __builtin_ctz(static_cast<unsigned>(rows)); }
inline int HighestRow(int rows) { return 31 - __builtin_clz(static_cast<unsigned>(rows)); }

// The table entry for a placement of the pawns (PawnFiles words).
inline PawnStructure& PawnEntry(EVALSTATE* e, uint64_t white, uint64_t black)
{
    constexpr uint64_t MIX = 0x9E3779B97F4A7C15ull;  // odd, bits well spread
    const uint64_t key = (white * MIX) ^ black;
    return e->pawnTable[(key * MIX) >> 54 & (PAWN_TABLE_SIZE - 1)];
}

// Works out *e->pawns for the placement white, black (PawnFiles words).
void BuildPawnStructure(EVALSTATE* e, uint64_t white, uint64_t black)
{
    PawnStructure& s = *e->pawns;
    s = PawnStructure{};
    s.files[0] = white;
    s.files[1] = black;
    s.filled = true;
    const uint64_t counts[2] = {BitsPerByte(white), BitsPerByte(black)};
    int rows[2][8];
    s.rank[1][0] = s.rank[1][9] = 7;
    for (int file = 0; file < 8; file++) {
        for (int c = 0; c < 2; c++) {
            rows[c][file] = FileByte(s.files[c], file);
            s.count[c][file] = static_cast<int8_t>(FileByte(counts[c], file));
        }
        // Rows 0 and 7 are not looked at: no pawn stands on either (setboard
        // refuses such a position, and a pawn reaching its last rank
        // promotes). A White pawn on row 7 or a Black one on row 0 would be
        // missed.
        const int whiteRows = rows[0][file] & 0x7E;
        const int blackRows = rows[1][file] & 0x7E;
        s.rank[0][file + 1] = static_cast<int8_t>(whiteRows ? HighestRow(whiteRows) : 0);
        s.rank[1][file + 1] = static_cast<int8_t>(blackRows ? LowestRow(blackRows) : 7);
    }

    // A file's pawns in board order, as a scan of the board would meet them:
    // the first that passes is the file's scored passer. The rearmost Black
    // pawn comes first, so a Black passer must have none ahead.
    for (int file = 0; file < 8; file++) {
        s.doubled += DoubledPawns(s.count[0][file], s.count[1][file]);
        bool scored = false;
        for (int left = rows[0][file]; left; left &= left - 1) {
            const int row = LowestRow(left);
            s.squares += kSquareValues.v[WHITE_PAWN - WHITE][(row << 4) | file];
            if (!scored && WhitePasses(e, row, file + 1)) {
                scored = true;
                s.passers[0][s.passerCount[0]++] = static_cast<uint8_t>((row << 4) | file);
            } else {
                s.weak += WeakWhitePawn(e, row, file + 1);
            }
        }
        scored = false;
        for (int left = rows[1][file]; left; left &= left - 1) {
            const int row = LowestRow(left);
            s.squares += kSquareValues.v[BLACK_PAWN - WHITE][(row << 4) | file];
            if (!scored && BlackPasses(e, row, file + 1) && !BlackPawnAhead(e, row, file + 1)) {
                scored = true;
                s.passers[1][s.passerCount[1]++] = static_cast<uint8_t>((row << 4) | file);
            } else {
                s.weak -= WeakBlackPawn(e, row, file + 1);
            }
        }
    }
}

// Points e->pawns at the structure of the board's pawns: the table entry
// of their placement, worked out anew unless it holds that placement already.
void FindPawnStructure(EVALSTATE* e)
{
    uint64_t white, black;
    PawnFiles(e, white, black);
    e->pawns = &PawnEntry(e, white, black);
    const PawnStructure& s = *e->pawns;
    if (!s.filled || s.files[0] != white || s.files[1] != black)
        BuildPawnStructure(e, white, black);
}

// The pawns' terms but the doubled ones, White's view: their table values,
// the structure's, the scored passers', and central pawns on the third rank
// that shut in their own bishop.
int PawnTerms(EVALSTATE* e)
{
    const PawnStructure& s = *e->pawns;
    int score = s.squares + s.weak;
    for (int i = 0; i < s.passerCount[0]; i++) {
        const int row = Row(s.passers[0][i]), file = Col(s.passers[0][i]) + 1;
        score += WhitePasser(e, row, file, WeakWhitePawn(e, row, file));
    }
    for (int i = 0; i < s.passerCount[1]; i++) {
        const int row = Row(s.passers[1][i]), file = Col(s.passers[1][i]) + 1;
        score -= BlackPasser(e, row, file, WeakBlackPawn(e, row, file));
    }
    if (e->board[0x53] == WHITE_PAWN && PieceType(e->board[0x75]) == BISHOP)
        score -= 30;
    if (e->board[0x54] == WHITE_PAWN && PieceType(e->board[0x72]) == BISHOP)
        score -= 30;
    if (e->board[0x23] == BLACK_PAWN && PieceType(e->board[0x05]) == BISHOP)
        score += 30;
    if (e->board[0x24] == BLACK_PAWN && PieceType(e->board[0x02]) == BISHOP)
        score += 30;
    return score;
}

// Knight outpost bonus in White's view for the knight on row, file (files b to g).
inline int KnightOutpost(EVALSTATE* e, int row, int file, int colorIndex)
{
    if (colorIndex == 0) {
        if (row > 3)
            return 0;
        bool defended = PawnAt(e, row + 1, file - 1, WHITE_PAWN) || PawnAt(e, row + 1, file + 1, WHITE_PAWN);
        if (!defended)
            return 0;
        if (PawnAt(e, row - 1, file - 1, BLACK_PAWN) || PawnAt(e, row - 1, file + 1, BLACK_PAWN) ||
            PawnAt(e, row - 2, file - 1, BLACK_PAWN) || PawnAt(e, row - 2, file + 1, BLACK_PAWN))
            return 0;
        return nKnightOutpostTable[row * 8 + file];
    }
    if (row < 4)
        return 0;
    bool defended = PawnAt(e, row - 1, file - 1, BLACK_PAWN) || PawnAt(e, row - 1, file + 1, BLACK_PAWN);
    if (!defended)
        return 0;
    if (PawnAt(e, row + 1, file - 1, WHITE_PAWN) || PawnAt(e, row + 1, file + 1, WHITE_PAWN) ||
        PawnAt(e, row + 2, file - 1, WHITE_PAWN) || PawnAt(e, row + 2, file + 1, WHITE_PAWN))
        return 0;
    return -nKnightOutpostTable[(7 - row) * 8 + file];
}

// A bare king against king, rook pawn and bishop of the wrong colour (pawns
// all on that rook file), with the defending king on or next to the corner.
bool WrongBishopDraw(EVALSTATE* e, const bool bishopOnLight[2], const bool bishopOnDark[2])
{
    for (int att = 0; att < 2; att++) {
        int def = att ^ 1;
        if (Wood(e->board, def) != 0)
            continue;
        int wood = Wood(e->board, att);
        if (!(wood == 410 || (wood == 510 && PieceCount(e->board, att, BISHOP) == 1)))
            continue;
        uint8_t defKing = e->board[KING_SQ + def];
        for (int file = 0; file < 8; file += 7) {
            int onFile = e->pawns->count[att][file];
            if (onFile == 0 || onFile != PieceCount(e->board, att, PAWN))
                continue;
            uint8_t promotion = static_cast<uint8_t>(att == 0 ? file : 0x70 | file);
            bool wrong = IsLight(promotion) ? bishopOnDark[att] && !bishopOnLight[att]
                                            : bishopOnLight[att] && !bishopOnDark[att];
            if (wrong && CalcDistance(defKing, promotion) <= 1)
                return true;
        }
    }
    return false;
}

}  // namespace

int CalcDistance(unsigned char a, unsigned char b)
{
    int dr = Row(a) - Row(b);
    int df = Col(a) - Col(b);
    if (dr < 0)
        dr = -dr;
    if (df < 0)
        df = -df;
    return dr > df ? dr : df;
}

int HasOpposition(unsigned char a, unsigned char b, int toMove)
{
    int dr = Row(a) - Row(b);
    int df = Col(a) - Col(b);
    if (dr < 0)
        dr = -dr;
    if (df < 0)
        df = -df;
    if (dr <= 1)
        return 1;
    if (toMove)
        return 1;
    return (dr % 2 == 0 && df % 2 == 0) ? 1 : 0;
}

int EvaluateKPK(const uint8_t* board, int side, unsigned char whiteKing, unsigned char blackKing)
{
    int pawn = -1;
    for (int row = 0; row < 8 && pawn < 0; row++)
        for (int file = 0; file < 8; file++) {
            uint8_t piece = board[(row << 4) | file];
            if (piece != 0 && PieceType(piece) == PAWN) {
                pawn = (row << 4) | file;
                break;
            }
        }
    if (pawn < 0)
        return -1;

    int attacker = PieceColor(board[pawn]);
    bool white = attacker == WHITE;
    unsigned char aK = white ? whiteKing : blackKing;
    unsigned char dK = white ? blackKing : whiteKing;
    int forward = white ? -1 : 1;  // row step towards the promotion rank
    int pawnRow = Row(pawn), pawnFile = Col(pawn);
    int kingRow = Row(aK), kingFile = Col(aK);

    // A king beside or behind a pawn that has not moved yet gives no verdict.
    bool kingAhead = white ? kingRow < pawnRow : kingRow > pawnRow;
    int startRow = white ? 6 : 1;
    if (!kingAhead && pawnRow == startRow)
        return -1;

    // Rook pawn: only a king on the knight file that reaches the corner first wins.
    if (pawnFile == 0 || pawnFile == 7) {
        unsigned char promotion = static_cast<unsigned char>(((white ? 0 : 7) << 4) | pawnFile);
        int neighbour = pawnFile == 0 ? 1 : 6;
        if (kingFile == neighbour && CalcDistance(aK, promotion) < CalcDistance(dK, promotion))
            return attacker;
        return 0;
    }

    if (kingFile == pawnFile && kingRow == pawnRow + 2 * forward)
        return attacker;
    int sixthRow = white ? 2 : 5;
    if (kingRow == sixthRow && CalcDistance(aK, static_cast<unsigned char>(pawn)) <
                                   CalcDistance(dK, static_cast<unsigned char>(pawn)))
        return attacker;
    if (kingFile == pawnFile && kingRow == pawnRow + forward)
        return HasOpposition(aK, dK, side == attacker) ? attacker : 0;
    return 0;
}

int EvalWhitePawn(EVALSTATE* e, int row, int file)
{
    const int result = WeakWhitePawn(e, row, file);
    if (!WhitePasses(e, row, file) || e->passed[0][file - 1])
        return result;
    e->passed[0][file - 1] = 1;
    return WhitePasser(e, row, file, result);
}

int EvalBlackPawn(EVALSTATE* e, int row, int file)
{
    const int result = WeakBlackPawn(e, row, file);
    if (!BlackPasses(e, row, file) || e->passed[1][file - 1])
        return result;
    // Board order meets a file's rearmost Black pawn first: score only the most advanced.
    if (BlackPawnAhead(e, row, file))
        return result;
    e->passed[1][file - 1] = 1;
    return BlackPasser(e, row, file, result);
}

int Evaluate(EVALSTATE* e, const uint8_t* board, int side, int alpha, int beta)
{
    e->board = board;
    e->side = static_cast<uint8_t>(side);
    // Material, and leave at once when it alone lies far outside the window.
    int nEval = Wood(e->board, 0) - Wood(e->board, 1);
    int m = e->side == WHITE ? nEval : -nEval;
    if (m > beta + 500)
        return beta;
    if (m < alpha - 500)
        return alpha;

    // The pawn structure is looked up only once the scan is sure to run. The
    // men per type (PieceCount) are not counted here: the board operations keep
    // them, like the material sums.
    if (e->pawnsDirty) {
        FindPawnStructure(e);
        e->pawnsDirty = 0;
    }

    // Masked so that even a board without a king never indexes past a table.
    const uint8_t whiteKing = e->board[KING_SQ] & 0x77;
    const uint8_t blackKing = e->board[KING_SQ + 1] & 0x77;
    const int whiteKingFile = Col(whiteKing);
    const int blackKingFile = Col(blackKing);
    bool bishopOnLight[2] = {false, false};
    bool bishopOnDark[2] = {false, false};

    nEval += PawnTerms(e);

    // The queens, rooks, bishops and knights from the board's word of the
    // pieces, in board order (kings are placed after the scan, the pawns'
    // terms are above).
    {
        uint64_t men = MenWord(e->board, PIECE_MEN) & ~SquareBit(whiteKing) & ~SquareBit(blackKing);
        while (men) {
            const int i = __builtin_ctzll(men);
            men &= men - 1;
            const int square = i + (i & 0x38);
            const uint8_t piece = e->board[square];
            const int type = PieceType(piece);
            if (type == KING)  // a second king of a loaded position
                continue;
            const int colorIndex = piece >> 5;  // 0 White (0x1x), 1 Black (0x2x)
            nEval += kSquareValues.v[piece - WHITE][square];
            if (type == QUEEN)  // no term besides the table
                continue;

            const int row = Row(square);
            const int file = Col(square);
            const int mult = colorIndex ? -1 : 1;
            switch (type) {
            case ROOK: {
                bool whitePawn = e->pawns->rank[0][file + 1] != 0;
                bool blackPawn = e->pawns->rank[1][file + 1] != 7;
                if (colorIndex ? blackPawn : whitePawn)
                    break;
                if (!(colorIndex ? whitePawn : blackPawn))
                    nEval += mult * ((file == whiteKingFile || file == blackKingFile) ? 50 : 30);
                else
                    nEval += mult * 10;
                break;
            }
            case BISHOP:
                if ((file == 3 || file == 4) && AnyPawnAt(e, row + mult, file))
                    nEval -= mult * 30;
                if (((row + file) & 1) == 0)
                    bishopOnLight[colorIndex] = true;
                else
                    bishopOnDark[colorIndex] = true;
                break;
            default:  // KNIGHT
                if ((file == 3 || file == 4) && AnyPawnAt(e, row + mult, file))
                    nEval -= mult * 30;
                if (file >= 1 && file <= 6)
                    nEval += KnightOutpost(e, row, file, colorIndex);
                break;
            }
        }
    }

    // Material that cannot mate.
    const int woodSum = Wood(e->board, 0) + Wood(e->board, 1);
    if (MenTotal(e->board) == 2 || (MenTotal(e->board) == 3 && woodSum == 310) ||
        (MenTotal(e->board) == 4 &&
         ((Wood(e->board, 0) == 310 && Wood(e->board, 1) == 310) ||
          PieceCount(e->board, 0, KNIGHT) == 2 || PieceCount(e->board, 1, KNIGHT) == 2)))
        return DrawScore(alpha, beta);
    if (WrongBishopDraw(e, bishopOnLight, bishopOnDark))
        return DrawScore(alpha, beta);

    m = e->side == WHITE ? nEval : -nEval;
    if (m > beta + 310)
        return beta;
    if (m < alpha - 310)
        return alpha;

    // King placement: shelter while the opponent has pieces, activity after.
    const int whiteOpponentPieces = Wood(e->board, 1) - 100 * PieceCount(e->board, 1, PAWN);
    const int blackOpponentPieces = Wood(e->board, 0) - 100 * PieceCount(e->board, 0, PAWN);
    const bool whiteKingSheltered = whiteOpponentPieces > 1310;
    const bool blackKingSheltered = blackOpponentPieces > 1310;
    const int whiteKingEntry = Index64(whiteKing);
    const int blackKingEntry = (7 - Row(blackKing)) * 8 + Col(blackKing);
    nEval += whiteKingSheltered ? nKingTable[whiteKingEntry] : nEndgameKingTable[whiteKingEntry];
    nEval -= blackKingSheltered ? nKingTable[blackKingEntry] : nEndgameKingTable[blackKingEntry];

    if (MenTotal(e->board) == 3) {
        if (woodSum == 100) {
            int verdict = EvaluateKPK(e->board, e->side, whiteKing, blackKing);
            if (verdict == WHITE)
                nEval += 500;
            else if (verdict == BLACK)
                nEval -= 500;
            else if (verdict == 0)
                return DrawScore(alpha, beta);
        } else {
            // King and rook or queen against the bare king: corner it, come close.
            int d = CalcDistance(whiteKing, blackKing);
            if (nEval > 0)
                nEval += 20 - 10 * d;
            else
                nEval += 10 * d - 20;
            if (nEval > 0)
                nEval -= nLoneKingTable[Index64(blackKing)];
            else
                nEval += nLoneKingTable[Index64(whiteKing)];
        }
        return Bound(e, nEval, alpha, beta);
    }

    if (bishopOnLight[0] && bishopOnDark[0])
        nEval += 20;
    if (bishopOnLight[1] && bishopOnDark[1])
        nEval -= 20;

    if (PieceCount(e->board, 0, PAWN) == 0)
        nEval -= 75;
    if (PieceCount(e->board, 1, PAWN) == 0)
        nEval += 75;

    nEval += e->pawns->doubled;

    // A king that has lost its castling rights in the centre with queens about.
    if (MenTotal(e->board) >= 16 && PieceCount(e->board, 0, QUEEN) + PieceCount(e->board, 1, QUEEN) > 0) {
        const uint8_t nCastleStatus = e->board[CASTLE_STATUS];
        if (whiteKingSheltered &&
            (nCastleStatus & (CASTLE_WHITE_KINGSIDE | CASTLE_WHITE_QUEENSIDE)) == 0 &&
            whiteKingFile >= 3 && whiteKingFile <= 5)
            nEval -= 40;
        if (blackKingSheltered &&
            (nCastleStatus & (CASTLE_BLACK_KINGSIDE | CASTLE_BLACK_QUEENSIDE)) == 0 &&
            blackKingFile >= 3 && blackKingFile <= 5)
            nEval += 40;
    }

    // A leader with a lone minor or two knights cannot win.
    if (nEval > 0 && (Wood(e->board, 0) == 310 ||
                      (Wood(e->board, 0) == 620 && PieceCount(e->board, 0, KNIGHT) == 2)))
        return DrawScore(alpha, beta);
    if (nEval < 0 && (Wood(e->board, 1) == 310 ||
                      (Wood(e->board, 1) == 620 && PieceCount(e->board, 1, KNIGHT) == 2)))
        return DrawScore(alpha, beta);

    return Bound(e, nEval, alpha, beta);
}
