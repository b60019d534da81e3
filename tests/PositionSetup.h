// PositionSetup.h - test helpers for the board modules: load a FEN position
// the way the engine does, name moves, and snapshot the state a move touches.
#pragma once

#include <cstring>
#include <string>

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

// Everything a make/unmake pair must restore: the 128 cells and the counters.
struct Snapshot {
    BOARD board;
    int32_t wood[2], total, pieces[12];

    explicit Snapshot(const uint8_t* b)
    {
        memcpy(board, b, sizeof board);
        memcpy(wood, nTotalWood, sizeof wood);
        total = nTotalPieces;
        memcpy(pieces, nPieces, sizeof pieces);
    }
    bool operator==(const Snapshot& o) const
    {
        return memcmp(board, o.board, sizeof board) == 0 && memcmp(wood, o.wood, sizeof wood) == 0 &&
               total == o.total && memcmp(pieces, o.pieces, sizeof pieces) == 0;
    }
};

// The material counters recounted from the placement.
inline bool CountersMatchPlacement(const uint8_t* board)
{
    int32_t wood[2] = {0, 0}, total = 0, pieces[12] = {};
    for (int sq = 0; sq < 128; sq++) {
        if ((sq & 0x88) || !board[sq])
            continue;
        int ci = ColorIndex(PieceColor(board[sq])), type = PieceType(board[sq]);
        wood[ci] += nPieceVals[type];
        total++;
        pieces[ci * 6 + type]++;
    }
    return memcmp(wood, nTotalWood, sizeof wood) == 0 && total == nTotalPieces &&
           memcmp(pieces, nPieces, sizeof pieces) == 0;
}
