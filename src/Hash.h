// SPDX-License-Identifier: GPL-3.0-or-later
// Hash.h - position signatures and the transposition table.
#pragma once

#include <atomic>

#include "Defs.h"

// Signature keys: [piece index 0..11][64-index], en passant by 64-index, side to
// move ([0] White, [1] Black), castle status 0..15.
extern const uint32_t aPArray[12][64];
extern const uint32_t aEPArray[64];
extern const uint32_t aSTMArray[2];
extern const uint32_t aCSArray[16];
constexpr uint32_t STM_TOGGLE = 0x270d1cb6u ^ 0x9af4e385u;  // aSTMArray[0] ^ aSTMArray[1]
// Keys of a castling right whose rook is not in its corner (Chess960), by
// right (0..3, Defs.h) and the rook's file; 0 for the corner's file, so that
// the standard rights keep their keys.
extern const uint32_t aCastleFileArray[4][8];

// The key of the castling rights status on board (whose rook cells name the rooks).
inline uint32_t CastleKey(const uint8_t* board, int status)
{
    uint32_t key = aCSArray[status];
    if (board[CASTLE_ANY_FILE])
        for (int right = 0; right < 4; right++)
            if (status & (1 << right))
                key ^= aCastleFileArray[right][board[CASTLE_ROOK + right] & 7];
    return key;
}

// Signature of board with side to move (16 White, anything else Black).
uint32_t GetSignature(const uint8_t* board, int side);

constexpr uint8_t HASH_UPPER = 0x10;
constexpr uint8_t HASH_LOWER = 0x20;
constexpr uint8_t HASH_EXACT = 0x40;

// An entry as the search reads it: a copy of a table slot.
struct HASHENTRY {
    uint32_t dwKey;
    uint16_t wAge;
    int16_t nValue;
    uint16_t wMoveFlags;
    uint8_t nBound;
    uint8_t nHashDepth;
    uint8_t nMoveFrom;
    uint8_t nMoveTo;
};

// A table slot as it is kept: four words that search threads read and write
// one at a time, without locks. Words 1..3 hold the entry's data; word 0 its
// key XORed with them, so that a slot whose words two writers left from two
// entries gives a key of no position and is no entry.
struct HASHSLOT {
    std::atomic<uint32_t> words[4];
};

// The table's size in megabytes: its range and the size it has by default.
constexpr int MIN_HASH_MB = 1;
constexpr int MAX_HASH_MB = 4095;  // the size in bytes fits 32 bits
constexpr int DEFAULT_HASH_MB = 128;

extern HASHSLOT* HashTable;    // null until InitHash succeeds
extern uint32_t dwHashSize;    // slots, a power of two; set by the Hash option (hash=N,
                               // UCI Hash, xboard memory) through InitHash
extern int16_t nHashAge;       // search generation: 0 at a new game, +1 per search
// Counted while bLog is set, by any thread.
extern std::atomic<int> nHashSaves, nHashBails, nHashProbes, nHashHits, nHashReturns, nHashZeroes;

// Allocates the table, saying so on standard output after notePrefix (a UCI
// conversation's "info string ").
HASHSLOT* InitHash(const char* notePrefix = "");
void ClearHash();
// Table slots for a size in megabytes: kept to MIN_HASH_MB..MAX_HASH_MB and
// rounded down to a power of two, to the nearest one at or above half the size.
uint32_t HashEntriesFor(long megabytes);
void CloseHash();
// Whether the table holds signature's position searched to depth or deeper;
// if so, *out gets a copy of its entry.
bool ProbeHash(uint32_t signature, int depth, HASHENTRY* out);
// The entry in the slot at index, whatever position it is of (a torn slot's
// key is of none).
HASHENTRY HashSlotEntry(uint32_t index);

// Starts bringing the slot of signature into the cache, so that a probe made
// a little later does not wait for memory.
inline void PrefetchHash(uint32_t signature)
{
    if (HashTable)
        __builtin_prefetch(&HashTable[signature & (dwHashSize - 1)]);
}
void SaveHash(const CHESSMOVE* move, int depth, int score, uint8_t bound, int ply, uint32_t signature);
