// SPDX-License-Identifier: GPL-3.0-or-later
// PositionSetup.h - test helpers for the board modules: load a FEN position
// the way the engine does, name moves, and snapshot the state a move touches.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Eval.h"
#include "FEN.h"
#include "Hash.h"
#include "MoveGen.h"

// Loads fen into board/side and fills the signature and check cells as the
// position-loading command does; false when the reader rejects the text.
inline bool LoadPosition(const char* fen, uint8_t* board, uint8_t* side)
{
    if (ForsytheToBoard(fen, board, side, nullptr) != 0)
        return false;
    SetBoardSignature(board, GetSignature(board, *side));
    board[CHECK_FLAG] = static_cast<uint8_t>(KingInDanger(board, *side));
    return true;
}

// "e2e4", "e7e8Q": the engine's move text.
inline std::string MoveText(const CHESSMOVE& m)
{
    char from[3], to[3];
    std::string s = std::string(SquareName(m.nFrom, from)) + SquareName(m.nTo, to);
    if (m.wFlags & MF_PROMOTION)
        s += ePieceLabel[m.wFlags & MF_PROMOTED_TYPE];
    return s;
}

// The 0x88 square of a name such as "e4".
inline int Sq(const char* name)
{
    return ('8' - name[1]) * 16 + (name[0] - 'a');
}

// Everything a make/unmake pair must restore: the 128 cells, counters included.
struct Snapshot {
    BOARD board;

    explicit Snapshot(const uint8_t* b) { memcpy(board, b, sizeof board); }
    bool operator==(const Snapshot& o) const { return memcmp(board, o.board, sizeof board) == 0; }
};

// What is kept in step with the placement, recounted from it: the men words
// and the material counters (counted here apart from the engine's own count).
inline bool KeptStateMatchesPlacement(const uint8_t* board)
{
    BOARD rebuilt;
    memcpy(rebuilt, board, sizeof rebuilt);
    SetMenWords(rebuilt);
    if (memcmp(rebuilt, board, sizeof rebuilt) != 0)
        return false;
    int wood[2] = {0, 0}, total = 0, pieces[2][6] = {};
    for (int sq = 0; sq < 128; sq++) {
        if ((sq & 0x88) || !board[sq])
            continue;
        int ci = ColorIndex(PieceColor(board[sq])), type = PieceType(board[sq]);
        wood[ci] += nPieceVals[type];
        total++;
        pieces[ci][type]++;
    }
    for (int ci = 0; ci < 2; ci++)
        for (int type = KING; type <= PAWN; type++)
            if (PieceCount(board, ci, type) != pieces[ci][type])
                return false;
    return Wood(board, 0) == wood[0] && Wood(board, 1) == wood[1] && MenTotal(board) == total;
}

// The pseudo-legal moves of side in the engine's generation order.
inline uint16_t PseudoLegalMoves(const uint8_t* board, int side, CHESSMOVE* list, int32_t capturesOnly)
{
    uint16_t count = 0;
    for (int r = 0; r < 8; r++) {
        int row = side == WHITE ? r : 7 - r;
        for (int sq = row * 16; sq < row * 16 + 8; sq++) {
            if (!board[sq] || PieceColor(board[sq]) != side)
                continue;
            int type = PieceType(board[sq]);
            if (type == KNIGHT) {
                GenerateKnightMoves(board, sq, list, &count, capturesOnly);
            } else if (type == PAWN) {
                GeneratePawnMoves(board, sq, list, &count, capturesOnly);
                GenerateEnPassant(board, sq, list, &count);
            } else {
                GenerateKQRBMoves(board, sq, list, &count, capturesOnly);
            }
        }
    }
    if (!capturesOnly)
        GenerateCastles(board, list, &count, side);
    return count;
}

// The legality pass done the plain way, one full attack test per question,
// to hold the engine's shortcut version against.
inline void ReferenceCheckForChecks(uint8_t* board, CHESSMOVE* list, uint16_t count, int side)
{
    int enemy = side ^ 0x30;
    uint8_t* kingCell = &board[KING_SQ + ColorIndex(side)];
    int enemyKing = board[KING_SQ + ColorIndex(enemy)];
    for (int i = 0; i < count; i++) {
        CHESSMOVE* m = &list[i];
        // Castling named by the rook's square moves both men: made in full.
        if (m->wFlags & MF_ROOK_SQUARE) {
            CHESSMOVE trial = *m;
            MakeMove(&trial, board);
            if (KingInDanger(board, side)) {
                m->wFlags |= MF_ILLEGAL;
            } else if (KingInDanger(board, enemy)) {
                m->wFlags |= MF_CHECK;
                m->nScore += 0x100000;
            }
            UnMakeMove(&trial, board);
            continue;
        }
        uint8_t piece = board[m->nFrom], saved = board[m->nTo], kingSaved = *kingCell;
        int ep = board[EP_SQ];
        board[m->nTo] = piece;
        board[m->nFrom] = 0;
        if (m->wFlags & MF_EN_PASSANT)
            board[ep] = 0;
        if (m->wFlags & MF_PROMOTION)
            board[m->nTo] = static_cast<uint8_t>(PieceColor(piece) | (m->wFlags & MF_PROMOTED_TYPE));
        int kingSq = *kingCell;
        if (PieceType(board[m->nTo]) == KING)
            *kingCell = m->nTo, kingSq = m->nTo;
        if (SquareThreatened(board, kingSq, enemy)) {
            m->wFlags |= MF_ILLEGAL;
        } else if (SquareThreatened(board, enemyKing, side)) {
            m->wFlags |= MF_CHECK;
            m->nScore += 0x100000;
        }
        board[m->nTo] = saved;
        board[m->nFrom] = piece;
        *kingCell = kingSaved;
        if (m->wFlags & MF_EN_PASSANT)
            board[ep] = static_cast<uint8_t>(PAWN | enemy);
    }
}

// Whether the engine's legality pass marks the pseudo-legal moves exactly as
// the plain one does; describes the first difference in *why.
inline bool LegalityPassMatches(uint8_t* board, int side, std::string* why)
{
    CHESSMOVE mine[MAX_MOVES], plain[MAX_MOVES];
    uint16_t count = PseudoLegalMoves(board, side, mine, 0), legal = 0;
    memcpy(plain, mine, sizeof(CHESSMOVE) * count);
    CheckForChecks(board, mine, count, &legal, side);
    ReferenceCheckForChecks(board, plain, count, side);
    int illegal = 0;
    for (int i = 0; i < count; i++) {
        illegal += (plain[i].wFlags & MF_ILLEGAL) != 0;
        if (mine[i].wFlags != plain[i].wFlags || mine[i].nScore != plain[i].nScore) {
            *why = MoveText(plain[i]) + " flags " + std::to_string(mine[i].wFlags) + " expected " +
                   std::to_string(plain[i].wFlags);
            return false;
        }
    }
    if (legal != count - illegal) {
        *why = "legal count";
        return false;
    }
    return true;
}

// Whether the engine's legal list (capturesOnly as for the generator) is the
// per-man generators' list less the moves the plain legality pass finds
// illegal: the same moves in the same order, with the same flags and scores.
// Describes the first difference in *why.
inline bool LegalListMatches(uint8_t* board, int side, int32_t capturesOnly, std::string* why)
{
    CHESSMOVE plain[MAX_MOVES], mine[MAX_MOVES];
    uint16_t count = PseudoLegalMoves(board, side, plain, capturesOnly), legal = 0;
    ReferenceCheckForChecks(board, plain, count, side);
    GenerateOnlyLegalMoves(board, mine, &legal, side, capturesOnly);
    int n = 0;
    for (int i = 0; i < count; i++) {
        if (plain[i].wFlags & MF_ILLEGAL)
            continue;
        if (n >= legal || !SameMove(mine[n], plain[i]) || mine[n].nScore != plain[i].nScore) {
            *why = "move " + std::to_string(n) + ": expected " + MoveText(plain[i]) + " flags " +
                   std::to_string(plain[i].wFlags) + (n < legal ? " got " + MoveText(mine[n]) : " got none");
            return false;
        }
        n++;
    }
    if (n != legal) {
        *why = "more moves than expected: " + MoveText(mine[n]);
        return false;
    }
    return true;
}

// The legal moves of fen in the engine's own move text.
inline std::vector<std::string> LegalMoves(const char* fen)
{
    BOARD board;
    uint8_t side = WHITE;
    std::vector<std::string> moves;
    if (!LoadPosition(fen, board, &side))
        return moves;
    CHESSMOVE list[MAX_MOVES];
    uint16_t count = 0;
    GenerateOnlyLegalMoves(board, list, &count, side, 0);
    for (int i = 0; i < count; i++)
        moves.push_back(MoveText(list[i]));
    return moves;
}
