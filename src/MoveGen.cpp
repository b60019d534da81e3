// SPDX-License-Identifier: GPL-3.0-or-later
// MoveGen.cpp - board operations and move generation: the pseudo-legal
// generators, attack detection, the legality pass, making and unmaking moves
// and the legal move list that the search, perft and the protocol driver use.
//
// Squares are unsigned bytes: a step off the board either sets bit 3 (off the
// side) or wraps past 0x77 (off rank 1 or rank 8), and the single 0x88 test
// catches both, so every board read below is guarded by it and stays inside
// the 128 cells.

#include "MoveGen.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Hash.h"

// Square reached from sq by a signed offset, wrapped to eight bits.
static constexpr uint8_t Step(int sq, int offset)
{
    return static_cast<uint8_t>(sq + offset);
}

// The men-word bit of each 0x88 square (0 for the border cells).
static constexpr struct SquareBits {
    uint64_t bit[128];
    constexpr SquareBits() : bit()
    {
        for (int sq = 0; sq < 128; sq++)
            bit[sq] = (sq & 0x88) ? 0 : SquareBit(sq);
    }
} kSquareBits;

static inline uint64_t Bit(int sq)
{
    return kSquareBits.bit[sq];
}

// Signature key of a piece byte on a 0x88 square.
static inline uint32_t PieceKey(int piece, int sq)
{
    return aPArray[PieceType(piece) + (piece >> 5) * 6][Index64(sq)];  // Black's keys follow White's six
}

// Ordering score of a capture of victim by a piece of type attackerType.
static inline int CaptureScore(int victim, int attackerType)
{
    int victimType = PieceType(victim);
    int value = nPieceVals[victimType];
    if (attackerType == PAWN)
        return 10 * value + 0x200000;
    if (victimType > attackerType)
        return value + 0x200000 - 10 * attackerType;
    return 10 * value + 0x200000 - attackerType;
}

char* SquareName(int square, char* out)
{
    out[0] = static_cast<char>('a' + (square & 7));
    out[1] = static_cast<char>('8' - ((square >> 4) & 7));
    out[2] = 0;
    return out;
}

// Where the generators below put the moves they find: a list, each move a
// record after the last, MAX_MOVES at the most (the count held in the
// record, which stays in a register while the generator inlines it). Each
// generator takes such a sink (MoveList, or the counting one further down);
// the public functions wrap them.
struct MoveList {
    CHESSMOVE* list;
    int n;

    void Put(int from, int to, int flags, int score)
    {
        if (n >= MAX_MOVES)
            return;
        CHESSMOVE* m = &list[n];
        m->nFrom = static_cast<uint8_t>(from);
        m->nTo = static_cast<uint8_t>(to);
        m->wFlags = static_cast<uint16_t>(flags);
        m->nScore = score;
        n++;
    }
};

// Runs generate(MoveList&) on list, whose count is *count.
template <class Generate>
static inline void IntoList(CHESSMOVE* list, uint16_t* count, Generate generate)
{
    MoveList out{list, *count};
    generate(out);
    *count = static_cast<uint16_t>(out.n);
}

void AddToMoveList(CHESSMOVE* list, uint16_t* count, int from, int to, int flags, int score)
{
    IntoList(list, count, [&](MoveList& out) { out.Put(from, to, flags, score); });
}

// ---------------------------------------------------------------------------
// Attack detection
// ---------------------------------------------------------------------------

static constexpr bool ThreatenerRule(int type, int colour, int dir, int distance)
{
    switch (type) {
    case KING:
        return distance == 1;
    case QUEEN:
        return true;
    case ROOK:
        return dir <= DIR_WEST;
    case BISHOP:
        return dir >= DIR_NORTHEAST;
    case PAWN:
        if (distance != 1)
            return false;
        if (colour == WHITE)
            return dir == DIR_SOUTHEAST || dir == DIR_SOUTHWEST;
        return dir == DIR_NORTHEAST || dir == DIR_NORTHWEST;
    default:
        return false;
    }
}

bool Threatener(int type, int colour, int dir, int distance)
{
    return ThreatenerRule(type, colour, dir, distance);
}

// The attack rule folded into tables indexed by direction and piece byte (its
// low six bits): the first for a man next to the square, the second for one
// further along.
struct AttackTables {
    bool near[9][64];
    bool far[9][64];
};

static constexpr AttackTables MakeAttackTables()
{
    AttackTables t{};
    for (int dir = 1; dir <= 8; dir++) {
        for (int piece = 0; piece < 64; piece++) {
            int colour = PieceColor(piece);
            if (colour != WHITE && colour != BLACK)
                continue;
            t.near[dir][piece] = ThreatenerRule(PieceType(piece), colour, dir, 1);
            t.far[dir][piece] = ThreatenerRule(PieceType(piece), colour, dir, 2);
        }
    }
    return t;
}

static constexpr AttackTables kAttack = MakeAttackTables();

// Direction from one square towards another on the same line, indexed by
// their 0x88 difference + 119 (unique for any two squares); 0 when none.
static constexpr struct LineTable {
    int8_t dir[239];
    constexpr LineTable() : dir()
    {
        for (int d = 1; d <= 8; d++)
            for (int n = 1; n <= 7; n++)
                dir[Travel[d] * n + 119] = static_cast<int8_t>(d);
    }
} kLine;

static inline int LineDirection(int from, int to)
{
    return kLine.dir[to - from + 119];
}

// Whether square lies on the line from a to b, strictly between them.
static inline bool Between(int a, int square, int b)
{
    int dir = LineDirection(a, b);
    return dir && LineDirection(a, square) == dir && LineDirection(square, b) == dir;
}

// Knight jumps, indexed the same way; nonzero when a knight on one square
// reaches the other.
static constexpr struct KnightTable {
    bool jump[239];
    constexpr KnightTable() : jump()
    {
        for (int i = 1; i <= 8; i++)
            jump[KnightTravel[i] + 119] = true;
    }
} kKnight;

// The first man met from square along dir when it belongs to attacker and
// attacks square from there; NO_SQUARE otherwise.
static inline int RayAttackerDir(const uint8_t* board, int square, int dir, int attacker)
{
    int offset = Travel[dir];
    uint8_t sq = Step(square, offset);
    if (sq & 0x88)
        return NO_SQUARE;
    int piece = board[sq];
    if (piece)
        return PieceColor(piece) == attacker && kAttack.near[dir][piece & 63] ? sq : NO_SQUARE;
    do {
        sq = Step(sq, offset);
        if (sq & 0x88)
            return NO_SQUARE;
        piece = board[sq];
    } while (!piece);
    return PieceColor(piece) == attacker && kAttack.far[dir][piece & 63] ? sq : NO_SQUARE;
}

// Whether the first man met from square along dir belongs to attacker and
// attacks square from there.
static inline bool RayAttacksDir(const uint8_t* board, int square, int dir, int attacker)
{
    return RayAttackerDir(board, square, dir, attacker) != NO_SQUARE;
}

template <int Offset>
static inline bool KnightOn(const uint8_t* board, int square, int knight)
{
    uint8_t sq = Step(square, Offset);
    return !(sq & 0x88) && board[sq] == knight;
}

// The answer is a yes or no, so the knight jumps and the eight rays may be
// looked at in any order; this one tries the cheap tests first.
int32_t SquareThreatened(const uint8_t* board, int square, int attacker)
{
    int knight = attacker | KNIGHT;
    if (KnightOn<-31>(board, square, knight) || KnightOn<18>(board, square, knight) ||
        KnightOn<31>(board, square, knight) || KnightOn<-18>(board, square, knight) ||
        KnightOn<-14>(board, square, knight) || KnightOn<33>(board, square, knight) ||
        KnightOn<14>(board, square, knight) || KnightOn<-33>(board, square, knight))
        return 1;
    return RayAttacksDir(board, square, DIR_NORTH, attacker) || RayAttacksDir(board, square, DIR_EAST, attacker) ||
           RayAttacksDir(board, square, DIR_SOUTH, attacker) || RayAttacksDir(board, square, DIR_WEST, attacker) ||
           RayAttacksDir(board, square, DIR_NORTHEAST, attacker) ||
           RayAttacksDir(board, square, DIR_SOUTHEAST, attacker) ||
           RayAttacksDir(board, square, DIR_SOUTHWEST, attacker) ||
           RayAttacksDir(board, square, DIR_NORTHWEST, attacker);
}

int32_t KingInDanger(const uint8_t* board, int side)
{
    return SquareThreatened(board, board[KING_SQ + ColorIndex(side)], OtherSide(side));
}

int SideToMoveInCheck(const uint8_t* board)
{
    return board[CHECK_FLAG];
}

// ---------------------------------------------------------------------------
// Attack detection on the men words: the first man along a ray is found in
// one step from the word of all men, and a square's attackers are looked for
// only on the rays that hold a man of the attacking side. The functions take
// the words as arguments, so that a move tried on the board can pass the
// words it would leave; they read a man's byte only for a square of the
// attacking side's word.
// ---------------------------------------------------------------------------

// The 0x88 square of men-word bit i.
static inline int SquareOfBit(int i)
{
    return i + (i & 0x38);
}

// By men-word index: the squares beyond it along each direction to the edge
// of the board, and the 0x88 square just past that edge; those of the
// straight and of the diagonal rays, and of all eight; the squares a king and
// a knight reach from it, and those a pawn of either colour (by colour index)
// takes on.
static constexpr struct Reaches {
    uint64_t ray[9][64];
    uint8_t beyond[9][64];
    uint64_t straight[64], diagonal[64], lines[64];
    uint64_t king[64], knight[64], pawnTake[2][64];
    constexpr Reaches() : ray(), beyond(), straight(), diagonal(), lines(), king(), knight(), pawnTake()
    {
        for (int i = 0; i < 64; i++) {
            const int from = i + (i & 0x38);
            for (int d = 1; d <= 8; d++) {
                uint8_t to = Step(from, Travel[d]);
                for (; !(to & 0x88); to = Step(to, Travel[d]))
                    ray[d][i] |= SquareBit(to);
                beyond[d][i] = to;
                (d <= DIR_WEST ? straight[i] : diagonal[i]) |= ray[d][i];
                lines[i] |= ray[d][i];
                const uint8_t step = Step(from, Travel[d]);
                if (!(step & 0x88))
                    king[i] |= SquareBit(step);
                const uint8_t jump = Step(from, KnightTravel[d]);
                if (!(jump & 0x88))
                    knight[i] |= SquareBit(jump);
            }
            for (int d = DIR_NORTHEAST; d <= DIR_NORTHWEST; d++) {
                const uint8_t take = Step(from, Travel[d]);
                const bool forWhite = d == DIR_NORTHEAST || d == DIR_NORTHWEST;
                if (!(take & 0x88))
                    pawnTake[forWhite ? 0 : 1][i] |= SquareBit(take);
            }
        }
    }
} kReach;

// The index of the first of men met along dir, men being squares of one ray
// in that direction (not none).
static inline int FirstAlong(int dir, uint64_t men)
{
    return Travel[dir] > 0 ? __builtin_ctzll(men) : 63 - __builtin_clzll(men);
}

static inline uint64_t MenOf(const uint8_t* board, int colour)
{
    return MenWord(board, MenCell(colour));
}

// The men-word index of the first man met from index i along dir (occupied:
// all men) when it is one of men; -1 otherwise.
static inline int FirstMetOf(int i, int dir, uint64_t occupied, uint64_t men)
{
    const uint64_t met = kReach.ray[dir][i] & occupied;
    if (!(met & men))
        return -1;
    const int j = FirstAlong(dir, met);
    return ((men >> j) & 1) ? j : -1;
}

// The first man met from square along dir (occupied: all men) when it is one
// of attackers and attacks square from there; NO_SQUARE otherwise.
static inline int RayAttacker(const uint8_t* board, int square, int dir, uint64_t occupied, uint64_t attackers)
{
    const int i = FirstMetOf(Index64(square), dir, occupied, attackers);
    if (i < 0)
        return NO_SQUARE;
    const int sq = SquareOfBit(i);
    const int piece = board[sq] & 63;
    const bool next = sq == Step(square, Travel[dir]);
    return (next ? kAttack.near[dir][piece] : kAttack.far[dir][piece]) ? sq : NO_SQUARE;
}

// Whether the man of attackers on men-word index j attacks square (index i)
// over occupied: as a knight, or along the line between them.
static inline bool Attacks(const uint8_t* board, int square, int i, int j, uint64_t occupied, int knight)
{
    const int sq = SquareOfBit(j);
    const int piece = board[sq];
    if (piece == knight)
        return (kReach.knight[i] >> j) & 1;
    const int dir = LineDirection(square, sq);
    if (!dir)
        return false;
    const bool next = (kReach.king[i] >> j) & 1;
    if (!(next ? kAttack.near[dir][piece & 63] : kAttack.far[dir][piece & 63]))
        return false;
    // The squares from i to j along dir, j included: j alone is a man.
    return ((kReach.ray[dir][i] ^ kReach.ray[dir][j]) & occupied) == (uint64_t{1} << j);
}

// Whether one of attackers, the men of colour attacker, attacks square over
// occupied: only the men a knight's jump away or on one of its lines can.
static bool AttackedBy(const uint8_t* board, int square, int attacker, uint64_t occupied, uint64_t attackers)
{
    const int i = Index64(square);
    for (uint64_t c = (kReach.knight[i] | kReach.lines[i]) & attackers; c; c &= c - 1)
        if (Attacks(board, square, i, __builtin_ctzll(c), occupied, attacker | KNIGHT))
            return true;
    return false;
}

// The men of attacker that attack square: returns how many (0, 1 or 2, a
// third is not counted) and the square of the first in *first.
static int Checkers(const uint8_t* board, int square, int attacker, int* first)
{
    const uint64_t attackers = MenOf(board, attacker);
    const uint64_t occupied = attackers | MenOf(board, OtherSide(attacker));
    const int i = Index64(square);
    int found = 0;
    for (uint64_t c = (kReach.knight[i] | kReach.lines[i]) & attackers; c && found < 2; c &= c - 1) {
        const int j = __builtin_ctzll(c);
        if (Attacks(board, square, i, j, occupied, attacker | KNIGHT) && found++ == 0)
            *first = SquareOfBit(j);
    }
    return found;
}

// Looks from square along dir: when the first man met is one of own and the
// next one is one of attackers that reaches square along dir once the first
// has gone, returns the first man's square; NO_SQUARE otherwise.
static inline int ShieldOn(const uint8_t* board, int square, int dir, uint64_t occupied, uint64_t own,
                           uint64_t attackers)
{
    const int i = FirstMetOf(Index64(square), dir, occupied, own);
    if (i < 0)
        return NO_SQUARE;
    const int j = FirstMetOf(i, dir, occupied, attackers);
    return j >= 0 && kAttack.far[dir][board[SquareOfBit(j)] & 63] ? SquareOfBit(i) : NO_SQUARE;
}

// A direction's shield not looked up yet (never a square: the 0x88 bits are set).
static constexpr uint8_t NOT_LOOKED = 0xFE;

// ShieldOn through a per-direction cache filled on first use.
static inline int ShieldCached(uint8_t* cache, const uint8_t* board, int square, int dir, uint64_t occupied,
                               uint64_t own, uint64_t attackers)
{
    if (cache[dir] == NOT_LOOKED)
        cache[dir] = static_cast<uint8_t>(ShieldOn(board, square, dir, occupied, own, attackers));
    return cache[dir];
}

// Whether man, arriving on to from from, attacks king along dir (to lies on
// that line from king): every square between is empty or is from.
static inline bool AttacksAfterMove(int king, int dir, int from, int to, int man, uint64_t occupied)
{
    const bool next = to == Step(king, Travel[dir]);
    if (!(next ? kAttack.near[dir][man & 63] : kAttack.far[dir][man & 63]))
        return false;
    const int t = Index64(to);
    const uint64_t between = kReach.ray[dir][Index64(king)] ^ kReach.ray[dir][t] ^ SquareBit(to);
    return !(between & occupied & ~Bit(from));
}

// ---------------------------------------------------------------------------
// Pseudo-legal generators
// ---------------------------------------------------------------------------

// Moves of the piece on from along the directions First..Last, one step each
// for the king, as far as the board allows for the sliders; with Jumps, the
// knight's jumps in KnightTravel's order.
template <int First, int Last, bool Slides, class Sink, bool Jumps = false>
[[gnu::always_inline]] static inline void PieceMoves(const uint8_t* board, int from, Sink& out, int32_t capturesOnly)
{
    int piece = board[from];
    int type = PieceType(piece);
    int colour = PieceColor(piece);
    for (int dir = First; dir <= Last; dir++) {
        int offset = Jumps ? KnightTravel[dir] : Travel[dir];
        uint8_t to = static_cast<uint8_t>(from);
        for (;;) {
            to = Step(to, offset);
            if (to & 0x88)
                break;
            int target = board[to];
            if (target) {
                if (PieceColor(target) != colour)
                    out.Put(from, to, MF_CAPTURE, CaptureScore(target, type));
                break;
            }
            if (!capturesOnly)
                out.Put(from, to, 0, 0);
            if (!Slides)
                break;
        }
    }
}

static void KQRBMoves(const uint8_t* board, int from, MoveList& out, int32_t capturesOnly)
{
    switch (PieceType(board[from])) {
    case KING:
        return PieceMoves<DIR_NORTH, DIR_NORTHWEST, false>(board, from, out, capturesOnly);
    case ROOK:
        return PieceMoves<DIR_NORTH, DIR_WEST, true>(board, from, out, capturesOnly);
    case BISHOP:
        return PieceMoves<DIR_NORTHEAST, DIR_NORTHWEST, true>(board, from, out, capturesOnly);
    default:
        return PieceMoves<DIR_NORTH, DIR_NORTHWEST, true>(board, from, out, capturesOnly);
    }
}

void GenerateKQRBMoves(const uint8_t* board, int from, CHESSMOVE* list, uint16_t* count, int32_t capturesOnly)
{
    IntoList(list, count, [&](MoveList& out) { KQRBMoves(board, from, out, capturesOnly); });
}

template <class Sink>
[[gnu::always_inline]] static inline void KnightMoves(const uint8_t* board, int from, Sink& out, int32_t capturesOnly)
{
    PieceMoves<1, 8, false, Sink, true>(board, from, out, capturesOnly);
}

void GenerateKnightMoves(const uint8_t* board, int from, CHESSMOVE* list, uint16_t* count, int32_t capturesOnly)
{
    IntoList(list, count, [&](MoveList& out) { KnightMoves(board, from, out, capturesOnly); });
}

bool IsPromotingRow(int square, int side)
{
    return side == WHITE ? square < 16 : square >= 112;
}

// The four promotions from -> to, queen first; flags carry MF_CAPTURE or not.
template <class Sink>
static inline void Promotions(const uint8_t* board, Sink& out, int from, int to, int flags)
{
    int score = (flags & MF_CAPTURE) ? 10 * nPieceVals[PieceType(board[to])] + 0x200000 : 0;
    for (int type = QUEEN; type <= KNIGHT; type++)
        out.Put(from, to, flags | MF_PROMOTION | type, score);
}

bool MaybeAddPawnPromotions(const uint8_t* board, CHESSMOVE* list, uint16_t* count, int side, int from, int to, int flags)
{
    if (!IsPromotingRow(to, side))
        return false;
    IntoList(list, count, [&](MoveList& out) { Promotions(board, out, from, to, flags); });
    return true;
}

template <class Sink>
static inline void PawnCapture(const uint8_t* board, int from, int offset, int side, Sink& out)
{
    uint8_t to = Step(from, offset);
    if (to & 0x88)
        return;
    int target = board[to];
    if (target == 0 || PieceColor(target) == side)
        return;
    if (IsPromotingRow(to, side))
        Promotions(board, out, from, to, MF_CAPTURE);
    else
        out.Put(from, to, MF_CAPTURE, CaptureScore(target, PAWN));
}

void MaybePawnCapture(const uint8_t* board, int from, int dir, int side, CHESSMOVE* list, uint16_t* count)
{
    IntoList(list, count, [&](MoveList& out) { PawnCapture(board, from, Travel[dir], side, out); });
}

template <class Sink>
[[gnu::always_inline]] static inline void PawnMoves(const uint8_t* board, int from, Sink& out, int32_t capturesOnly)
{
    int colour = PieceColor(board[from]);
    bool white = colour == WHITE;
    int forward = white ? Travel[DIR_NORTH] : Travel[DIR_SOUTH];
    int steps = Row(from) == (white ? 6 : 1) ? 2 : 1;
    // Among the captures, a step forward counts only as a promotion.
    if (capturesOnly && Row(from) != (white ? 1 : 6))
        steps = 0;
    uint8_t to = static_cast<uint8_t>(from);
    for (int i = 0; i < steps; i++) {
        to = Step(to, forward);
        // A pawn left on its own last rank by a loaded position has nowhere to go.
        if ((to & 0x88) || board[to])
            break;
        if (IsPromotingRow(to, colour))
            Promotions(board, out, from, to, 0);
        else if (!capturesOnly)
            out.Put(from, to, 0, 0);
    }
    PawnCapture(board, from, white ? Travel[DIR_NORTHWEST] : Travel[DIR_SOUTHWEST], colour, out);
    PawnCapture(board, from, white ? Travel[DIR_NORTHEAST] : Travel[DIR_SOUTHEAST], colour, out);
}

void GeneratePawnMoves(const uint8_t* board, int from, CHESSMOVE* list, uint16_t* count, int32_t capturesOnly)
{
    IntoList(list, count, [&](MoveList& out) { PawnMoves(board, from, out, capturesOnly); });
}

[[gnu::always_inline]] static inline void EnPassant(const uint8_t* board, int from, MoveList& out)
{
    int ep = board[EP_SQ];
    if (ep == NO_SQUARE)
        return;
    int colour = PieceColor(board[from]);
    bool white = colour == WHITE;
    for (int side = 0; side < 2; side++) {
        uint8_t beside = Step(from, side == 0 ? 1 : -1);
        if ((beside & 0x88) || beside != ep)
            continue;
        int victim = board[beside];
        if (victim == 0 || PieceColor(victim) == colour)
            continue;
        uint8_t to = Step(beside, white ? Travel[DIR_NORTH] : Travel[DIR_SOUTH]);
        // The square passed over is empty after a real double step; a loaded
        // position may name one that is not, and then there is no capture.
        if (!(to & 0x88) && board[to] == 0)
            out.Put(from, to, MF_CAPTURE | MF_EN_PASSANT, CaptureScore(victim, PAWN));
        return;
    }
}

void GenerateEnPassant(const uint8_t* board, int from, CHESSMOVE* list, uint16_t* count)
{
    IntoList(list, count, [&](MoveList& out) { EnPassant(board, from, out); });
}

// The squares of one rank from a to b, both included.
static inline uint64_t RankSpan(int a, int b)
{
    const int low = a < b ? a : b, high = a < b ? b : a;
    uint64_t span = 0;
    for (int sq = low; sq <= high; sq++)
        span |= Bit(sq);
    return span;
}

// Castling on a board whose rights may name a king and rooks on any file of
// the first rank (Chess960): the squares between the king and its
// destination and between the rook and its own are empty but for those two
// men, the king is not in check and the squares it crosses are not attacked
// (its destination, with the rook moved, is left to the legality pass).
static void CastlesAnyFile(const uint8_t* board, MoveList& out, int side)
{
    const int king = board[KING_SQ + ColorIndex(side)], attacker = OtherSide(side);
    if (board[CHECK_FLAG] || (king & 0xF0) != HomeRow(side) || board[king] != (side | KING))
        return;
    const uint64_t attackers = MenOf(board, attacker);
    const uint64_t occupied = attackers | MenOf(board, side);
    for (const bool kingside : {true, false}) {
        const int right = CastleRight(side, kingside);
        const int rook = board[CASTLE_ROOK + right];
        if (!(board[CASTLE_STATUS] & (1 << right)) || (rook & 0xF8) != HomeRow(side) || board[rook] != (side | ROOK))
            continue;
        const int kingTo = CastledKingSquare(side, kingside), rookTo = CastledRookSquare(side, kingside);
        if ((RankSpan(king, kingTo) | RankSpan(rook, rookTo)) & occupied & ~Bit(king) & ~Bit(rook))
            continue;
        const int step = kingTo > king ? 1 : -1;
        bool crossed = true;
        for (int sq = king + step; crossed && kingTo != king && sq != kingTo; sq += step)
            crossed = !AttackedBy(board, sq, attacker, occupied, attackers);
        if (!crossed)
            continue;
        const int flag = kingside ? MF_CASTLE_KINGSIDE : MF_CASTLE_QUEENSIDE;
        if (Col(king) == 4 && Col(rook) == (kingside ? 7 : 0))
            out.Put(king, kingTo, flag, 0);
        else
            out.Put(king, rook, flag | MF_ROOK_SQUARE, 0);
    }
}

static void Castles(const uint8_t* board, MoveList& out, int side)
{
    if (board[CASTLE_ANY_FILE]) {
        CastlesAnyFile(board, out, side);
        return;
    }
    int kingside, queenside, attacker, home;
    if (side == WHITE) {
        kingside = CASTLE_WHITE_KINGSIDE;
        queenside = CASTLE_WHITE_QUEENSIDE;
        attacker = BLACK;
        home = SQ_E1;
    } else if (side == BLACK) {
        kingside = CASTLE_BLACK_KINGSIDE;
        queenside = CASTLE_BLACK_QUEENSIDE;
        attacker = WHITE;
        home = SQ_E8;
    } else {
        return;
    }
    int k = board[KING_SQ + ColorIndex(side)];
    int status = board[CASTLE_STATUS];
    // A right implies the king on its home square, except when a loaded
    // position gave a side two kings and the king cell follows the other one.
    if (k != home || board[CHECK_FLAG] || !(status & (kingside | queenside)))
        return;
    const uint64_t attackers = MenOf(board, attacker);
    const uint64_t occupied = attackers | MenOf(board, side);
    if ((status & kingside) && !board[k + 1] && !board[k + 2] &&
        !AttackedBy(board, k + 1, attacker, occupied, attackers))
        out.Put(k, k + 2, MF_CASTLE_KINGSIDE, 0);
    if ((status & queenside) && !board[k - 1] && !board[k - 2] && !board[k - 3] &&
        !AttackedBy(board, k - 1, attacker, occupied, attackers))
        out.Put(k, k - 2, MF_CASTLE_QUEENSIDE, 0);
}

void GenerateCastles(const uint8_t* board, CHESSMOVE* list, uint16_t* count, int side)
{
    IntoList(list, count, [&](MoveList& out) { Castles(board, out, side); });
}

// The squares of the rays from men-word index i in the directions First to
// Last, each up to and with the first man met (occupied: all men).
template <int First, int Last>
static inline uint64_t RaysReach(int i, uint64_t occupied)
{
    uint64_t reach = 0;
    for (int dir = First; dir <= Last; dir++) {
        uint64_t ray = kReach.ray[dir][i];
        const uint64_t met = ray & occupied;
        if (met)
            ray ^= kReach.ray[dir][FirstAlong(dir, met)];
        reach |= ray;
    }
    return reach;
}

// The own king's danger before a move: how many men check it (0, 1, or 2
// for more), and the squares a man other than the king may go to (in check,
// the only checker's and those between it and the king). trusted as for the
// legality pass below: the check flag tells whether the king is in check.
struct KingDanger {
    int checks;
    uint64_t evasions;
};

static inline KingDanger DangerTo(const uint8_t* board, int side, bool trusted)
{
    const int king = board[KING_SQ + ColorIndex(side)];
    int checker = NO_SQUARE;
    const int checks = trusted && !board[CHECK_FLAG] ? 0 : Checkers(board, king, OtherSide(side), &checker);
    if (!checks)
        return {0, ~uint64_t{0}};
    const int dir = LineDirection(king, checker);
    return {checks, checks > 1 ? 0 : dir ? kReach.ray[dir][Index64(king)] ^ kReach.ray[dir][Index64(checker)]
                                         : Bit(checker)};
}

// What the legality pass does with the moves it judges: marks the illegal
// ones and the checks in place (MARK), keeps only the legal ones, marked for
// check, at the front of the list in their order (KEEP), or counts the legal
// ones and leaves the list as it is (COUNT).
enum class Pass { MARK, KEEP, COUNT };

// The legality pass: each move is tried on the board, the own king's square
// is tested for attack (the king's new square when the king moves) and, when
// the move is legal, so is the enemy king's. The answers equal those of that
// trial, but are found more cheaply where the position allows. Both kings'
// answers are known before any move, and a move changes only its from- and
// to-squares (and, en passant, the captured pawn's square); so while a king
// stands unattacked, only rays through changed squares can change:
// - with the enemy king unattacked, no trial is made: a man pinned to the own
//   king may not leave its line, and with the own king in check it must take
//   the only checker or step between it and the king; a move checks when it
//   lands on a square from which a man of its kind attacks the enemy king
//   over the men as they stand (a promotion, whose line may run over the
//   square it leaves, is looked at on its own), or by unmasking a slider of
//   its own;
// - otherwise the move is placed on the board, and the ray through the
//   from-square (own king) or the rays through from- and to-square (enemy
//   king) are scanned when that king was not attacked before, the whole
//   attack test when it was.
// King moves and en passant always take the whole test on the trial board.
// COUNT does not look at the enemy king. trusted: the position was reached
// by a legal move whose check mark was right (or by a null move made out of
// no check), so the enemy king is not attacked and the check flag tells
// whether the own king is; neither is tested. Returns the number of legal
// moves.
// What the legality pass knows of the position before any move.
struct PassState {
    uint8_t* board;
    int side, enemy;
    int ownKing, enemyKing;
    uint64_t ownMen, enemyMen, occupied;
    bool ownAttacked;    // the own king is in check
    bool enemyAttacked;  // the enemy king is attacked (a loaded position)
};

// A move tried on the board: whether it leaves the own king attacked, and
// (markChecks) in *check whether it attacks the enemy king. piece: the man on
// the from-square.
[[gnu::always_inline]] static inline bool TriedIllegal(const PassState& p, const CHESSMOVE& m, uint8_t piece,
                                                      bool markChecks, bool* check)
{
    uint8_t* board = p.board;
    const int from = m.nFrom, to = m.nTo, flags = m.wFlags;
    const int ep = board[EP_SQ];
    const bool enPassant = (flags & MF_EN_PASSANT) && !(ep & 0x88);
    const uint8_t saved = board[to];
    board[to] = piece;
    board[from] = 0;
    if (enPassant)
        board[ep] = 0;
    if (flags & MF_PROMOTION)
        board[to] = static_cast<uint8_t>(PieceColor(piece) | (flags & MF_PROMOTED_TYPE));
    const uint8_t moved = board[to];
    // The men words the trial leaves.
    const uint64_t ownAfter = p.ownMen ^ Bit(from) ^ Bit(to);
    const uint64_t enemyAfter = p.enemyMen & ~Bit(to) & ~(enPassant ? Bit(ep) : 0);
    const uint64_t occupiedAfter = ownAfter | enemyAfter;

    bool illegal;
    if (PieceType(moved) == KING) {
        illegal = AttackedBy(board, to, p.enemy, occupiedAfter, enemyAfter);
    } else if (p.ownAttacked || enPassant) {
        illegal = AttackedBy(board, p.ownKing, p.enemy, occupiedAfter, enemyAfter);
    } else {
        const int dir = LineDirection(p.ownKing, from);
        illegal = dir && RayAttacker(board, p.ownKing, dir, occupiedAfter, enemyAfter) != NO_SQUARE;
    }
    *check = false;
    if (markChecks && !illegal) {
        const int king = p.enemyKing;
        if (p.enemyAttacked || enPassant) {
            *check = AttackedBy(board, king, p.side, occupiedAfter, ownAfter);
        } else {
            const int toDir = LineDirection(king, to);
            const int leftDir = LineDirection(king, from);
            *check = (moved == (p.side | KNIGHT) && kKnight.jump[to - king + 119]) ||
                     (toDir && RayAttacker(board, king, toDir, occupiedAfter, ownAfter) != NO_SQUARE) ||
                     (leftDir && leftDir != toDir &&
                      RayAttacker(board, king, leftDir, occupiedAfter, ownAfter) != NO_SQUARE);
        }
    }
    board[to] = saved;
    board[from] = piece;
    if (enPassant)
        board[ep] = static_cast<uint8_t>(PAWN | p.enemy);
    return illegal;
}

// Castling named by the rook's square tried on the board: made and unmade,
// the king's square (and with markChecks, the enemy king's) tested in full.
static bool CastleTriedIllegal(uint8_t* board, const CHESSMOVE& m, int side, bool markChecks, bool* check)
{
    CHESSMOVE trial = m;
    MakeMove(&trial, board);
    const bool illegal = KingInDanger(board, side) != 0;
    *check = markChecks && !illegal && KingInDanger(board, OtherSide(side)) != 0;
    UnMakeMove(&trial, board);
    return illegal;
}

template <Pass Mode>
static int LegalityPass(uint8_t* board, CHESSMOVE* list, int count, int side, bool trusted)
{
    constexpr bool MarkChecks = Mode != Pass::COUNT;
    // An empty list (a quiet position's captures) needs neither king's answer.
    if (count == 0)
        return 0;
    PassState p;
    p.board = board;
    p.side = side;
    p.enemy = OtherSide(side);
    p.ownKing = board[KING_SQ + ColorIndex(side)];
    p.enemyKing = board[KING_SQ + ColorIndex(p.enemy)];
    p.ownMen = MenOf(board, side);
    p.enemyMen = MenOf(board, p.enemy);
    p.occupied = p.ownMen | p.enemyMen;
    const KingDanger danger = DangerTo(board, side, trusted);
    p.ownAttacked = danger.checks != 0;
    p.enemyAttacked = MarkChecks && !trusted && AttackedBy(board, p.enemyKing, side, p.occupied, p.ownMen);
    const int ownKing = p.ownKing, enemyKing = p.enemyKing;
    const int enemyKing64 = Index64(enemyKing);
    // With the enemy king unattacked: the men pinned to the own king and the
    // men screening one of side's sliders from the enemy king, by direction,
    // each looked up the first time a man needs it (a short capture list
    // needs few), as are the squares from which a slider checks.
    const bool quiet = !p.enemyAttacked;
    uint8_t pinned[9], screens[9];
    uint64_t straightChecks = 0, diagonalChecks = 0;
    bool slidersKnown = false;
    if (quiet) {
        std::memset(pinned, NOT_LOOKED, sizeof pinned);
        std::memset(screens, NOT_LOOKED, sizeof screens);
    }
    int legal = 0;
    // Each move is settled: dropped or marked when illegal, else marked for
    // check and kept.
    auto settle = [&](int i, bool illegal, bool check) {
        CHESSMOVE* m = &list[i];
        if (illegal) {
            if (Mode == Pass::MARK)
                m->wFlags = static_cast<uint16_t>(m->wFlags | MF_ILLEGAL);
            return;
        }
        if (check) {
            m->wFlags = static_cast<uint16_t>(m->wFlags | MF_CHECK);
            m->nScore += 0x100000;
        }
        if (Mode == Pass::KEEP && legal != i)
            list[legal] = *m;
        legal++;
    };
    // The moves of one man at a time (a man's moves follow one another in
    // the list): what its square decides is looked up once.
    for (int i = 0; i < count;) {
        const int from = list[i].nFrom;
        const uint8_t piece = board[from];
        // A king never promotes: the man that arrives is a king exactly when
        // the one that leaves is. A king's moves are all tried on the board.
        if (!quiet || PieceColor(piece) != side || PieceType(piece) == KING) {
            for (; i < count && list[i].nFrom == from; i++) {
                bool check;
                const bool illegal = (list[i].wFlags & MF_ROOK_SQUARE)
                                         ? CastleTriedIllegal(board, list[i], side, MarkChecks, &check)
                                         : TriedIllegal(p, list[i], piece, MarkChecks, &check);
                settle(i, illegal, check);
            }
            continue;
        }
        // The squares the man may go to: only a pinned man leaving its line
        // exposes the own king (a man stays between king and pinner exactly
        // when it stays on the line); in check it must take the checker or
        // step between.
        uint64_t allowed = danger.evasions;
        const int pinDir = LineDirection(ownKing, from);
        if (pinDir && ShieldCached(pinned, board, ownKing, pinDir, p.occupied, p.ownMen, p.enemyMen) == from)
            allowed &= kReach.ray[pinDir][Index64(ownKing)];
        // The squares from which a man of its kind checks the enemy king over
        // the men as they stand, and the line onto that king it unmasks when
        // it leaves it.
        uint64_t checkSquares = 0;
        int unmaskDir = 0;
        if (MarkChecks) {
            const int fromDir = LineDirection(enemyKing, from);
            if (fromDir && ShieldCached(screens, board, enemyKing, fromDir, p.occupied, p.ownMen, p.ownMen) == from)
                unmaskDir = fromDir;
            const int type = PieceType(piece);
            if (type <= BISHOP && !slidersKnown) {
                slidersKnown = true;
                straightChecks = RaysReach<DIR_NORTH, DIR_WEST>(enemyKing64, p.occupied);
                diagonalChecks = RaysReach<DIR_NORTHEAST, DIR_NORTHWEST>(enemyKing64, p.occupied);
            }
            switch (type) {
            case QUEEN: checkSquares = straightChecks | diagonalChecks; break;
            case ROOK: checkSquares = straightChecks; break;
            case BISHOP: checkSquares = diagonalChecks; break;
            case KNIGHT: checkSquares = kReach.knight[enemyKing64]; break;
            default: checkSquares = kReach.pawnTake[ColorIndex(p.enemy)][enemyKing64]; break;
            }
        }
        for (; i < count && list[i].nFrom == from; i++) {
            const int to = list[i].nTo, flags = list[i].wFlags;
            if (flags & MF_EN_PASSANT) {
                bool check;
                const bool illegal = TriedIllegal(p, list[i], piece, MarkChecks, &check);
                settle(i, illegal, check);
                continue;
            }
            if (!(allowed & Bit(to))) {
                settle(i, true, false);
                continue;
            }
            bool check = false;
            if (MarkChecks) {
                // A promotion's line onto the king may run over the square it leaves.
                if (flags & MF_PROMOTION) {
                    const int moved = side | (flags & MF_PROMOTED_TYPE);
                    const int toDir = LineDirection(enemyKing, to);
                    check = moved == (side | KNIGHT)
                                ? kKnight.jump[to - enemyKing + 119]
                                : toDir && AttacksAfterMove(enemyKing, toDir, from, to, moved, p.occupied);
                } else {
                    check = (checkSquares & Bit(to)) != 0;
                }
                check = check || (unmaskDir && LineDirection(enemyKing, to) != unmaskDir);
            }
            settle(i, false, check);
        }
    }
    return legal;
}

void CheckForChecks(uint8_t* board, CHESSMOVE* list, uint16_t count, uint16_t* legalCount, int side)
{
    *legalCount = static_cast<uint16_t>(LegalityPass<Pass::MARK>(board, list, count, side, false));
}

// ---------------------------------------------------------------------------
// Making and unmaking moves
// ---------------------------------------------------------------------------

// The castling rights each square keeps when a move leaves it or lands on it:
// a king or rook leaving its first square, or a rook taken there, ends them.
struct CastleKeepTable {
    uint8_t keep[128];
};
static constexpr CastleKeepTable MakeCastleKeepTable()
{
    CastleKeepTable t{};
    for (uint8_t& k : t.keep)
        k = 0xFF;
    t.keep[SQ_A1] = 0xFF & ~CASTLE_WHITE_QUEENSIDE;
    t.keep[SQ_E1] = 0xFF & ~(CASTLE_WHITE_QUEENSIDE | CASTLE_WHITE_KINGSIDE);
    t.keep[SQ_H1] = 0xFF & ~CASTLE_WHITE_KINGSIDE;
    t.keep[SQ_A8] = 0xFF & ~CASTLE_BLACK_QUEENSIDE;
    t.keep[SQ_E8] = 0xFF & ~(CASTLE_BLACK_QUEENSIDE | CASTLE_BLACK_KINGSIDE);
    t.keep[SQ_H8] = 0xFF & ~CASTLE_BLACK_KINGSIDE;
    return t;
}
static constexpr CastleKeepTable kCastleKeep = MakeCastleKeepTable();

static inline uint8_t CastleStatusAfter(int status, int from, int to)
{
    return static_cast<uint8_t>(status & kCastleKeep.keep[from & 0x7F] & kCastleKeep.keep[to & 0x7F]);
}

// The same where the rights' kings and rooks may stand on any file: a right
// ends when its rook's square is left or taken, or its king moves (before
// the move the king stands on from, after it on to).
[[gnu::noinline]] static uint8_t AnyFileStatusAfter(const uint8_t* board, int status, int from, int to)
{
    for (int right = 0; right < 4; right++) {
        const int rook = board[CASTLE_ROOK + right], king = board[KING_SQ + ColorIndex(CastleRightColour(right))];
        if ((status & (1 << right)) && (from == rook || to == rook || from == king || to == king))
            status &= ~(1 << right);
    }
    return static_cast<uint8_t>(status);
}

// The change of the castle key by a move between from and to on such a board.
[[gnu::noinline]] static uint32_t AnyFileCastleKeys(const uint8_t* board, int status, int from, int to)
{
    return CastleKey(board, status) ^ CastleKey(board, AnyFileStatusAfter(board, status, from, to));
}

void UpdateCastleStatus(uint8_t* board, int from, int to)
{
    const int status = board[CASTLE_STATUS];
    if (status)
        board[CASTLE_STATUS] = board[CASTLE_ANY_FILE] ? AnyFileStatusAfter(board, status, from, to)
                                                      : CastleStatusAfter(status, from, to);
}

// The squares a move changes besides its own two, shared by the signature
// and the board update so that the two cannot disagree.
// A pawn's step of two rows: the pawn becomes the en passant square.
static inline bool IsDoubleStep(int from, int to)
{
    return from - to == 32 || to - from == 32;
}

// The pawn an en passant capture by colour, landing on to, takes.
static inline uint8_t EnPassantVictim(int to, int colour)
{
    return Step(to, colour == WHITE ? 16 : -16);
}

// Where the rook of a castling king's move from kingFrom to kingTo starts and ends.
struct RookHop {
    int from, to;
};
static inline RookHop CastlingRook(int flags, int kingFrom, int kingTo)
{
    return (flags & MF_CASTLE_KINGSIDE) ? RookHop{kingTo + 1, kingFrom + 1} : RookHop{kingTo - 2, kingFrom - 1};
}

// The signature the board will have once move is made on it; MakeMove
// inlines this, the search calls it as SignatureAfter.
static inline uint32_t NextSignature(const uint8_t* board, const CHESSMOVE& move)
{
    const int from = move.nFrom, to = move.nTo, flags = move.wFlags;
    const uint8_t piece = board[from];
    const uint8_t captured = board[to];
    const int arriving = (flags & MF_PROMOTION) ? PieceColor(piece) | (flags & MF_PROMOTED_TYPE) : piece;
    uint32_t s = BoardSignature(board) ^ STM_TOGGLE ^ PieceKey(piece, from) ^ PieceKey(arriving, to);
    if (captured)
        s ^= PieceKey(captured, to);
    if (board[EP_SQ] != NO_SQUARE)
        s ^= aEPArray[Index64(board[EP_SQ])];
    if (PieceType(piece) == PAWN && IsDoubleStep(from, to))
        s ^= aEPArray[Index64(to)];
    if (flags & (MF_EN_PASSANT | MF_CASTLE_KINGSIDE | MF_CASTLE_QUEENSIDE)) {
        if (flags & MF_EN_PASSANT) {
            uint8_t e = EnPassantVictim(to, PieceColor(piece));
            s ^= PieceKey(board[e], e);
        } else if (flags & MF_ROOK_SQUARE) {
            // The rook on to left with the "captured" man above: the king
            // lands on its own destination, the rook on its.
            const bool kingside = (flags & MF_CASTLE_KINGSIDE) != 0;
            const int colour = PieceColor(piece);
            s ^= PieceKey(piece, to) ^ PieceKey(piece, CastledKingSquare(colour, kingside)) ^
                 PieceKey(captured, CastledRookSquare(colour, kingside));
        } else if (PieceType(piece) == KING) {
            const RookHop rook = CastlingRook(flags, from, to);
            s ^= PieceKey(board[rook.from], rook.from) ^ PieceKey(board[rook.from], rook.to);
        }
    }
    const int status = board[CASTLE_STATUS];
    if (status) {
        if (!board[CASTLE_ANY_FILE])
            s ^= aCSArray[status] ^ aCSArray[CastleStatusAfter(status, from, to)];
        else
            s ^= AnyFileCastleKeys(board, status, from, to);
    }
    return s;
}

uint32_t SignatureAfter(const uint8_t* board, const CHESSMOVE& move)
{
    return NextSignature(board, move);
}

// The state cells a move or a null move changes, saved into its record.
// The record's four bytes nPrevEPSquare .. nPrevFifty follow one another as
// the cells EP_SQ .. FIFTY do.
static_assert(offsetof(CHESSMOVE, nPrevCastleStatus) == offsetof(CHESSMOVE, nPrevEPSquare) + 1 &&
                  offsetof(CHESSMOVE, nPrevCheckFlag) == offsetof(CHESSMOVE, nPrevEPSquare) + 2 &&
                  offsetof(CHESSMOVE, nPrevFifty) == offsetof(CHESSMOVE, nPrevEPSquare) + 3,
              "the saved state cells lie in the order of the board's");

static inline void SaveState(CHESSMOVE* move, const uint8_t* board)
{
    move->dwPrevSignature = BoardSignature(board);
    std::memcpy(reinterpret_cast<uint8_t*>(move) + offsetof(CHESSMOVE, nPrevEPSquare), board + EP_SQ, 4);
}

static inline void RestoreState(const CHESSMOVE* move, uint8_t* board)
{
    std::memcpy(board + EP_SQ, reinterpret_cast<const uint8_t*>(move) + offsetof(CHESSMOVE, nPrevEPSquare), 4);
    SetBoardSignature(board, move->dwPrevSignature);
}

// Flips squares in the men word of colour.
static inline void FlipMen(uint8_t* board, int colour, uint64_t squares)
{
    SetMenWord(board, MenCell(colour), MenWord(board, MenCell(colour)) ^ squares);
}

// The squares when piece is a piece (not a pawn, not an empty square), else none.
static inline uint64_t IfPiece(int piece, uint64_t squares)
{
    return IsPiece(piece) ? squares : 0;
}

// The pieces' word's part of making or unmaking a move (each undoes the
// other): mover leaves from, arriving (mover or its promotion) stands on to,
// captured (or 0) left its square.
static inline void FlipPieces(uint8_t* board, int from, int to, int mover, int arriving, int captured,
                              int captureSquare)
{
    const uint64_t squares =
        IfPiece(mover, Bit(from)) ^ IfPiece(arriving, Bit(to)) ^ IfPiece(captured, Bit(captureSquare));
    SetMenWord(board, PIECE_MEN, MenWord(board, PIECE_MEN) ^ squares);
}

// Moves the rook of a castling king's move from kingFrom to kingTo beside
// the king, or (back) home again, and its square in the men words.
static inline void HopRook(uint8_t* board, int colour, int flags, int kingFrom, int kingTo, bool back)
{
    const RookHop rook = CastlingRook(flags, kingFrom, kingTo);
    const int leaves = back ? rook.to : rook.from, lands = back ? rook.from : rook.to;
    board[lands] = board[leaves];
    board[leaves] = 0;
    FlipMen(board, colour, Bit(rook.from) | Bit(rook.to));
    FlipPieces(board, rook.from, rook.to, ROOK, ROOK, 0, rook.to);
}

// Castling named by the rook's square (MF_ROOK_SQUARE), made or unmade: king
// and rook leave their squares, then land on the others (either may land
// where the other stood, or stay).
[[gnu::noinline, gnu::cold]] static void CastleByRookSquare(uint8_t* board, int kingFrom, int rookFrom, int flags,
                                                            bool back)
{
    const int colour = HomeRow(WHITE) == (kingFrom & 0xF0) ? WHITE : BLACK;
    const bool kingside = (flags & MF_CASTLE_KINGSIDE) != 0;
    int kingTo = CastledKingSquare(colour, kingside), rookTo = CastledRookSquare(colour, kingside);
    if (back) {
        std::swap(kingFrom, kingTo);
        std::swap(rookFrom, rookTo);
    }
    board[kingFrom] = board[rookFrom] = 0;
    board[kingTo] = static_cast<uint8_t>(colour | KING);
    board[rookTo] = static_cast<uint8_t>(colour | ROOK);
    const uint64_t squares = Bit(kingFrom) ^ Bit(kingTo) ^ Bit(rookFrom) ^ Bit(rookTo);
    FlipMen(board, colour, squares);
    SetMenWord(board, PIECE_MEN, MenWord(board, PIECE_MEN) ^ squares);
    board[KING_SQ + ColorIndex(colour)] = static_cast<uint8_t>(kingTo);
}

[[gnu::noinline, gnu::cold]] static void MakeCastleByRookSquare(CHESSMOVE* move, uint8_t* board, uint32_t s)
{
    SaveState(move, board);
    move->nCaptureSquare = move->nTo;
    move->nCapturedPiece = 0;
    board[FIFTY] = FiftyAfterReversiblePly(board[FIFTY]);
    board[EP_SQ] = NO_SQUARE;
    board[CHECK_FLAG] = static_cast<uint8_t>(move->wFlags & MF_CHECK);
    board[CASTLE_STATUS] = AnyFileStatusAfter(board, board[CASTLE_STATUS], move->nFrom, move->nTo);
    CastleByRookSquare(board, move->nFrom, move->nTo, move->wFlags, false);
    SetBoardSignature(board, s);
}

void MakeMove(CHESSMOVE* move, uint8_t* board)
{
    if (move->nFrom != move->nTo)
        MakeMoveKnowing(move, board, NextSignature(board, *move));
}

void MakeMoveKnowing(CHESSMOVE* move, uint8_t* board, uint32_t s)
{
    int from = move->nFrom, to = move->nTo, flags = move->wFlags;
    if (from == to)
        return;
    if (flags & MF_ROOK_SQUARE) {
        MakeCastleByRookSquare(move, board, s);
        return;
    }
    uint8_t piece = board[from];
    uint8_t captured = board[to];
    int colour = PieceColor(piece);

    SaveState(move, board);
    move->nCaptureSquare = static_cast<uint8_t>(to);
    move->nCapturedPiece = captured;

    board[FIFTY] = (PieceType(piece) == PAWN || captured) ? 0 : FiftyAfterReversiblePly(board[FIFTY]);
    board[to] = piece;
    board[from] = 0;
    FlipMen(board, colour, Bit(from) | Bit(to));
    if (captured)
        FlipMen(board, PieceColor(captured), Bit(to));
    FlipPieces(board, from, to, piece,
               (flags & MF_PROMOTION) ? colour | (flags & MF_PROMOTED_TYPE) : piece, captured, to);

    if (flags & MF_EN_PASSANT) {
        uint8_t e = EnPassantVictim(to, colour);
        move->nCaptureSquare = e;
        move->nCapturedPiece = board[e];
        board[e] = 0;
        FlipMen(board, OtherSide(colour), Bit(e));
    }
    board[EP_SQ] = NO_SQUARE;

    int type = PieceType(piece);
    if (type == PAWN) {
        if (IsDoubleStep(from, to))
            board[EP_SQ] = static_cast<uint8_t>(to);
    } else if (type == KING) {
        board[KING_SQ + ColorIndex(colour)] = static_cast<uint8_t>(to);
        if (flags & (MF_CASTLE_KINGSIDE | MF_CASTLE_QUEENSIDE))
            HopRook(board, colour, flags, from, to, false);
    }
    board[CHECK_FLAG] = static_cast<uint8_t>(flags & MF_CHECK);
    UpdateCastleStatus(board, from, to);

    if (flags & MF_CAPTURE) {
        int victimType = PieceType(move->nCapturedPiece);
        int o = colour == WHITE ? 1 : 0;
        AddWood(board, o, -nPieceVals[victimType]);
        board[MEN_TOTAL]--;
        board[CountCell(o, victimType)]--;
    }
    if (flags & MF_PROMOTION) {
        int n = flags & MF_PROMOTED_TYPE;
        int m = ColorIndex(colour);
        board[to] = static_cast<uint8_t>(colour | n);
        AddWood(board, m, nPieceVals[n] - 100);
        board[CountCell(m, PAWN)]--;
        board[CountCell(m, n)]++;
    }
    SetBoardSignature(board, s);
}

void UnMakeMove(CHESSMOVE* move, uint8_t* board)
{
    int from = move->nFrom, to = move->nTo, flags = move->wFlags;
#ifndef TARQUEN_32BIT
    // Every record unmade here was made by MakeMove, which refuses from == to.
    if (from == to) {
        fputs("from != to\n", stderr);
        abort();
    }
#endif
    if (flags & MF_ROOK_SQUARE) {
        CastleByRookSquare(board, from, to, flags, true);
        RestoreState(move, board);
        return;
    }
    uint8_t piece = board[to];
    int colour = PieceColor(piece);
    const uint8_t captured = move->nCapturedPiece, captureSquare = move->nCaptureSquare;
    board[from] = piece;
    board[to] = 0;
    board[captureSquare] = captured;
    FlipMen(board, colour, Bit(from) | Bit(to));
    if (captured)
        FlipMen(board, PieceColor(captured), Bit(captureSquare));
    FlipPieces(board, from, to, (flags & MF_PROMOTION) ? colour | PAWN : piece, piece, captured, captureSquare);
    RestoreState(move, board);
    if (PieceType(piece) == KING)
        board[KING_SQ + ColorIndex(colour)] = static_cast<uint8_t>(from);
    if (flags & MF_CAPTURE) {
        int victimType = PieceType(move->nCapturedPiece);
        int o = colour == WHITE ? 1 : 0;
        board[MEN_TOTAL]++;
        AddWood(board, o, nPieceVals[victimType]);
        board[CountCell(o, victimType)]++;
    }
    if (flags & MF_PROMOTION) {
        int n = flags & MF_PROMOTED_TYPE;
        int m = ColorIndex(colour);
        board[from] = static_cast<uint8_t>(colour | PAWN);
        AddWood(board, m, 100 - nPieceVals[n]);
        board[CountCell(m, n)]--;
        board[CountCell(m, PAWN)]++;
    }
    if (flags & (MF_CASTLE_KINGSIDE | MF_CASTLE_QUEENSIDE))
        HopRook(board, colour, flags, from, to, true);
}

uint32_t SignatureAfterNull(const uint8_t* board)
{
    uint32_t s = BoardSignature(board) ^ STM_TOGGLE;
    if (board[EP_SQ] != NO_SQUARE)
        s ^= aEPArray[Index64(board[EP_SQ])];
    return s;
}

void MakeNullMove(CHESSMOVE* move, uint8_t* board)
{
    SaveState(move, board);
    SetBoardSignature(board, SignatureAfterNull(board));
    board[CHECK_FLAG] = 0;
    board[EP_SQ] = NO_SQUARE;
    board[FIFTY] = FiftyAfterReversiblePly(board[FIFTY]);
}

void UnMakeNullMove(CHESSMOVE* move, uint8_t* board)
{
    RestoreState(move, board);
}

// ---------------------------------------------------------------------------
// Legal move list
// ---------------------------------------------------------------------------

// The generators of the move lists, on the men words. They give the moves
// in the order of the per-man generators above: a man's moves direction by
// direction, each direction's quiet moves from near to far and then its
// capture. With CapturesOnly a man none of whose reaches holds an enemy man
// is passed over at once.

// The moves of the man on from (men-word index i), of type type, along Dir
// as far as the first man met (enemy: the other side's men).
template <int Dir, bool CapturesOnly, class Sink>
static inline void SlideMoves(const uint8_t* board, int from, int i, int type, Sink& out, uint64_t occupied,
                              uint64_t enemy)
{
    const uint64_t met = kReach.ray[Dir][i] & occupied;
    if (CapturesOnly && !(met & enemy))
        return;
    const int first = met ? FirstAlong(Dir, met) : 0;
    if (!CapturesOnly) {
        const uint8_t stop = met ? static_cast<uint8_t>(SquareOfBit(first)) : kReach.beyond[Dir][i];
        for (uint8_t to = Step(from, Travel[Dir]); to != stop; to = Step(to, Travel[Dir]))
            out.Put(from, to, 0, 0);
    }
    if ((enemy & met) && ((enemy >> first) & 1)) {
        const int to = SquareOfBit(first);
        out.Put(from, to, MF_CAPTURE, CaptureScore(board[to], type));
    }
}

// SlideMoves along each direction from Dir to Last.
template <int Dir, int Last, bool CapturesOnly, class Sink>
[[gnu::always_inline]] static inline void RaysMoves(const uint8_t* board, int from, int i, int type, Sink& out,
                                                    uint64_t occupied, uint64_t enemy)
{
    SlideMoves<Dir, CapturesOnly>(board, from, i, type, out, occupied, enemy);
    if constexpr (Dir < Last)
        RaysMoves<Dir + 1, Last, CapturesOnly>(board, from, i, type, out, occupied, enemy);
}

// The pawns of side (own: its men, enemy: the other side's) that have no
// capture, no promotion and no en passant capture.
static inline uint64_t IdlePawns(const uint8_t* board, int side, uint64_t own, uint64_t enemy)
{
    constexpr uint64_t FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
    const bool white = side == WHITE;
    const uint64_t pawns = own & ~MenWord(board, PIECE_MEN);
    // The squares from which a pawn of side would take a man of enemy's.
    uint64_t takers = white ? ((enemy & ~FILE_H) << 9) | ((enemy & ~FILE_A) << 7)
                            : ((enemy & ~FILE_A) >> 9) | ((enemy & ~FILE_H) >> 7);
    takers |= white ? 0xFFull << 8 : 0xFFull << 48;  // the rank before the last
    const int ep = board[EP_SQ];
    if (ep != NO_SQUARE)
        takers |= kReach.king[Index64(ep)];
    return pawns & ~takers;
}

// The pseudo-legal moves of side into out, castling included unless
// CapturesOnly. One copy for each kind of list, so that the captures' copy
// has no quiet-move code left in its loops. The sink is asked for each man
// but the king (Takes) whether it wants the man's moves (en passant aside),
// and gets the king's moves, castling and en passant through its Kings sink.
template <bool CapturesOnly, class Sink>
[[gnu::always_inline]] static inline void PseudoLegalMoves(const uint8_t* board, int side, Sink& out)
{
    constexpr int32_t capturesOnly = CapturesOnly;
    const uint64_t own = MenOf(board, side), enemy = MenOf(board, OtherSide(side));
    const uint64_t occupied = own | enemy;
    // Among the captures a pawn moves only to take or to promote (or en
    // passant): the other pawns are not visited.
    const uint64_t men = CapturesOnly ? own & ~IdlePawns(board, side, own, enemy) : own;
    // White's men from rank 8 down, Black's from rank 1 up, each rank from
    // the a-file: Black's word is read with its ranks in reverse order.
    const int flip = side == WHITE ? 0 : 56;
    uint64_t order = side == WHITE ? men : __builtin_bswap64(men);
    while (order) {
        const int i = __builtin_ctzll(order) ^ flip;
        order &= order - 1;
        const int sq = SquareOfBit(i);
        const int type = PieceType(board[sq]);
        const bool takes = type == KING || out.Takes(sq, type);
        switch (takes ? type : -1) {
        case KNIGHT:
            if (!CapturesOnly || (kReach.knight[i] & enemy))
                KnightMoves(board, sq, out, capturesOnly);
            break;
        case PAWN:
            PawnMoves(board, sq, out, capturesOnly);
            break;
        case KING:
            if (!CapturesOnly || (kReach.king[i] & enemy))
                PieceMoves<DIR_NORTH, DIR_NORTHWEST, false>(board, sq, out.Kings(), capturesOnly);
            break;
        case ROOK:
            if (!CapturesOnly || (kReach.straight[i] & enemy))
                RaysMoves<DIR_NORTH, DIR_WEST, CapturesOnly>(board, sq, i, ROOK, out, occupied, enemy);
            break;
        case BISHOP:
            if (!CapturesOnly || (kReach.diagonal[i] & enemy))
                RaysMoves<DIR_NORTHEAST, DIR_NORTHWEST, CapturesOnly>(board, sq, i, BISHOP, out, occupied, enemy);
            break;
        case QUEEN:
            if (!CapturesOnly || (kReach.lines[i] & enemy))
                RaysMoves<DIR_NORTH, DIR_NORTHWEST, CapturesOnly>(board, sq, i, QUEEN, out, occupied, enemy);
            break;
        default:
            break;
        }
        if (type == PAWN && board[EP_SQ] != NO_SQUARE)
            EnPassant(board, sq, out.Kings());
    }
    if (!capturesOnly)
        Castles(board, out.Kings(), side);
}

// The moves into a list: every man's, the king's, castling and en passant
// all in the one list, in the generator's order.
struct WholeList : MoveList {
    bool Takes(int, int) { return true; }
    MoveList& Kings() { return *this; }
};

template <bool CapturesOnly>
static int PseudoLegalList(const uint8_t* board, CHESSMOVE* list, int side)
{
    WholeList out{{list, 0}};
    PseudoLegalMoves<CapturesOnly>(board, side, out);
    return out.n;
}

void GenerateLegalMoves(uint8_t* board, CHESSMOVE* list, uint16_t* count, int side, int32_t capturesOnly,
                        bool afterLegalMove)
{
    int n = capturesOnly ? PseudoLegalList<true>(board, list, side) : PseudoLegalList<false>(board, list, side);
    *count = static_cast<uint16_t>(LegalityPass<Pass::KEEP>(board, list, n, side, afterLegalMove));
}

void GenerateOnlyLegalMoves(uint8_t* board, CHESSMOVE* list, uint16_t* count, int side, int32_t capturesOnly)
{
    GenerateLegalMoves(board, list, count, side, capturesOnly, false);
}

// The number of squares in a men word.
static inline int SquaresIn(uint64_t w)
{
    w -= (w >> 1) & 0x5555555555555555ull;
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((w * 0x0101010101010101ull) >> 56);
}

// The most moves a man of each type can have (a pawn's four promotions on
// each of three squares; the king's are listed, not counted).
static constexpr int kMostMoves[6] = {0, 27, 14, 13, 8, 12};

// The moves counted instead of listed. A man's move counts when it lands on
// a square the legality pass would let the man go to: any while the own king
// is out of check, the checker's or one between it and the king in check,
// and only along the line to the king when the man is pinned to it. A man
// free to go anywhere is counted from its reach (the pawns all together once
// they are known); the moves of the others pass through Put. The king's
// moves, castling and en passant, which the pass tries on the board, go to a
// list for it.
struct MoveCount {
    const uint8_t* board;
    int king;
    uint64_t occupied, own, enemy;
    uint64_t evasions;
    uint8_t pinned[9];  // by direction from the king, as in the legality pass
    uint64_t allowed;   // the squares the man in hand may go to
    int moves;          // the moves counted
    int refused;        // of them, those to a square not allowed
    int most;           // the most moves the men met may have
    uint64_t pawns;     // the pawns free to go anywhere, still to count
    MoveList kings;

    bool Takes(int from, int type)
    {
        most += kMostMoves[type];
        const int pinDir = LineDirection(king, from);
        allowed = evasions;
        if (pinDir && ShieldCached(pinned, board, king, pinDir, occupied, own, enemy) == from)
            allowed &= kReach.ray[pinDir][Index64(king)];
        if (allowed != ~uint64_t{0})
            return true;
        const int i = Index64(from);
        switch (type) {
        case PAWN:
            pawns |= Bit(from);
            break;
        case KNIGHT:
            moves += SquaresIn(kReach.knight[i] & ~own);
            break;
        case ROOK:
            moves += SquaresIn(RaysReach<DIR_NORTH, DIR_WEST>(i, occupied) & ~own);
            break;
        case BISHOP:
            moves += SquaresIn(RaysReach<DIR_NORTHEAST, DIR_NORTHWEST>(i, occupied) & ~own);
            break;
        default:
            moves += SquaresIn(RaysReach<DIR_NORTH, DIR_NORTHWEST>(i, occupied) & ~own);
            break;
        }
        return false;
    }
    void Put(int, int to, int, int)
    {
        moves++;
        refused += !(allowed & Bit(to));
    }
    MoveList& Kings() { return kings; }
};

// The moves of side's pawns on the squares of pawns as PawnMoves finds them:
// a step forward to an empty square, two from the second rank over empty
// squares, a capture forward left or right, four moves for each of these to
// the last rank.
static int PawnMovesOf(uint64_t pawns, int side, uint64_t occupied, uint64_t enemy)
{
    constexpr uint64_t FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
    const bool white = side == WHITE;
    const uint64_t empty = ~occupied;
    const uint64_t lastRank = white ? 0xFFull : 0xFFull << 56;
    const uint64_t startRank = white ? 0xFFull << 48 : 0xFFull << 8;
    const uint64_t one = (white ? pawns >> 8 : pawns << 8) & empty;
    const uint64_t oneFromStart = (white ? (pawns & startRank) >> 8 : (pawns & startRank) << 8) & empty;
    const uint64_t two = (white ? oneFromStart >> 8 : oneFromStart << 8) & empty;
    const uint64_t left = (white ? pawns >> 9 : pawns << 7) & ~FILE_H & enemy;
    const uint64_t right = (white ? pawns >> 7 : pawns << 9) & ~FILE_A & enemy;
    return SquaresIn(one) + SquaresIn(two) + SquaresIn(left) + SquaresIn(right) +
           3 * (SquaresIn(one & lastRank) + SquaresIn(left & lastRank) + SquaresIn(right & lastRank));
}

int CountLegalMoves(uint8_t* board, CHESSMOVE* list, int side, bool afterLegalMove)
{
    const uint64_t own = MenOf(board, side), enemy = MenOf(board, OtherSide(side));
    MoveCount count{board, board[KING_SQ + ColorIndex(side)], own | enemy, own, enemy,
                    DangerTo(board, side, afterLegalMove).evasions, {}, 0, 0, 0, 0, 0, {list, 0}};
    std::memset(count.pinned, NOT_LOOKED, sizeof count.pinned);
    PseudoLegalMoves<false>(board, side, count);
    count.moves += PawnMovesOf(count.pawns, side, count.occupied, enemy);
    // A list may be cut short when it would have so many moves: then count
    // them as the list would hold them.
    if (count.most + count.kings.n >= MAX_MOVES)
        return LegalityPass<Pass::COUNT>(board, list, PseudoLegalList<false>(board, list, side), side, afterLegalMove);
    return count.moves - count.refused + LegalityPass<Pass::COUNT>(board, list, count.kings.n, side, afterLegalMove);
}
