// SPDX-License-Identifier: GPL-3.0-or-later
// Hash.cpp - position signatures and the transposition table.

#include "Hash.h"

#include <cstdio>
#include <cstring>

#include "Log.h"
#include "Platform.h"

#include "HashKeys.inc"

// SplitMix64 from seed 0x960, the upper halves, the corners' files left 0.
const uint32_t aCastleFileArray[4][8] = {
    {0x120981b4, 0x34188bc9, 0x685ad7b9, 0xccb38ddf, 0x64e3ba5d, 0x360ba03e, 0x6f395e1b, 0x00000000},
    {0x00000000, 0x7be17157, 0xa938fe85, 0x522119d5, 0x7959d1cd, 0x79786699, 0xab6f8659, 0x503597e4},
    {0x752082e5, 0x5d1f7484, 0x9f899ff8, 0x57d23831, 0x8a88b877, 0xa6ee2f55, 0x86b1abfa, 0x00000000},
    {0x00000000, 0x62acfb8d, 0x6a36724c, 0x78e073cd, 0xa21d13c2, 0x55e8bc08, 0x08708874, 0x97f366b6},
};

HASHSLOT* HashTable = nullptr;
static size_t tableBytes = 0;  // what HashTable was allocated with
uint32_t dwHashSize = (static_cast<uint32_t>(DEFAULT_HASH_MB) << 20) / 16;  // entries of 16 bytes
int16_t nHashAge = 0;
std::atomic<int> nHashSaves{0}, nHashBails{0}, nHashProbes{0}, nHashHits{0}, nHashReturns{0}, nHashZeroes{0};

static_assert(sizeof(HASHSLOT) == 16, "the table is measured in 16-byte slots");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "a slot's words are plain loads and stores");

static void Count(std::atomic<int>& counter)
{
    counter.fetch_add(1, std::memory_order_relaxed);
}

uint32_t GetSignature(const uint8_t* board, int side)
{
    uint32_t s = 0;
    for (int sq = 0; sq < 128; sq++) {
        if (!OnBoard(sq) || board[sq] == 0)
            continue;
        int piece = board[sq];
        int index = PieceType(piece) + (PieceColor(piece) == BLACK ? 6 : 0);
        s ^= aPArray[index][Index64(sq)];
    }
    s ^= CastleKey(board, board[CASTLE_STATUS] & 15);
    s ^= side == WHITE ? aSTMArray[0] : aSTMArray[1];
    if (board[EP_SQ] != NO_SQUARE)
        s ^= aEPArray[Index64(board[EP_SQ])];
    return s;
}

HASHSLOT* InitHash(const char* notePrefix)
{
    // The index is a mask of the signature: the size must be a power of two
    // and never 0 (a zero mask minus one would reach past the table).
    if (dwHashSize == 0)
        dwHashSize = 1;
    while (dwHashSize & (dwHashSize - 1))
        dwHashSize &= dwHashSize - 1;
    uint64_t bytes = static_cast<uint64_t>(dwHashSize) * sizeof(HASHSLOT);
    // 64-bit figures: a 2 GB table would print negative through a 32-bit long.
    printf("%sallocating hash table of %lld (%dMB) size\n", notePrefix, static_cast<long long>(bytes),
           static_cast<int>(bytes >> 20));
    LogPrint("allocating hash table of %lld (%dMB) size\n", static_cast<long long>(bytes), static_cast<int>(bytes >> 20));
    tableBytes = static_cast<size_t>(bytes);
    if (tableBytes != bytes)
        return HashTable = nullptr;  // more than a 32-bit address space holds
    HashTable = static_cast<HASHSLOT*>(AllocTable(tableBytes));
    return HashTable;
}

uint32_t HashEntriesFor(long megabytes)
{
    long n = megabytes < MIN_HASH_MB ? MIN_HASH_MB : megabytes > MAX_HASH_MB ? MAX_HASH_MB : megabytes;
    uint32_t m = static_cast<uint32_t>(n);
    if (m & (m - 1)) {
        uint32_t half = m / 2;
        m = 1;
        while (m < half)
            m <<= 1;
    }
    return static_cast<uint32_t>((static_cast<uint64_t>(m) << 20) / sizeof(HASHSLOT));
}

void ClearHash()
{
    if (HashTable)
        memset(static_cast<void*>(HashTable), 0, static_cast<size_t>(dwHashSize) * sizeof(HASHSLOT));
}

void CloseHash()
{
    LogPrint("Hash Stats: Saves = %d, Bails = %d, Probes = %d, Hits = %d, Returns = %d, Zeroes = %d\n",
             nHashSaves.load(), nHashBails.load(), nHashProbes.load(), nHashHits.load(), nHashReturns.load(),
             nHashZeroes.load());
    FreeTable(HashTable, tableBytes);
    HashTable = nullptr;
}

// A slot's words: word 1 the age and score, word 2 the move's flags, the
// bound and the depth, word 3 the move's squares; word 0 the key XORed with
// the three.
static void ReadSlot(const HASHSLOT& slot, HASHENTRY* e)
{
    const uint32_t w0 = slot.words[0].load(std::memory_order_relaxed);
    const uint32_t w1 = slot.words[1].load(std::memory_order_relaxed);
    const uint32_t w2 = slot.words[2].load(std::memory_order_relaxed);
    const uint32_t w3 = slot.words[3].load(std::memory_order_relaxed);
    e->dwKey = w0 ^ w1 ^ w2 ^ w3;
    e->wAge = static_cast<uint16_t>(w1);
    e->nValue = static_cast<int16_t>(w1 >> 16);
    e->wMoveFlags = static_cast<uint16_t>(w2);
    e->nBound = static_cast<uint8_t>(w2 >> 16);
    e->nHashDepth = static_cast<uint8_t>(w2 >> 24);
    e->nMoveFrom = static_cast<uint8_t>(w3);
    e->nMoveTo = static_cast<uint8_t>(w3 >> 8);
}

static void WriteSlot(HASHSLOT& slot, const HASHENTRY& e)
{
    const uint32_t w1 = e.wAge | static_cast<uint32_t>(static_cast<uint16_t>(e.nValue)) << 16;
    const uint32_t w2 = e.wMoveFlags | static_cast<uint32_t>(e.nBound) << 16 | static_cast<uint32_t>(e.nHashDepth) << 24;
    const uint32_t w3 = e.nMoveFrom | static_cast<uint32_t>(e.nMoveTo) << 8;
    slot.words[0].store(e.dwKey ^ w1 ^ w2 ^ w3, std::memory_order_relaxed);
    slot.words[1].store(w1, std::memory_order_relaxed);
    slot.words[2].store(w2, std::memory_order_relaxed);
    slot.words[3].store(w3, std::memory_order_relaxed);
}

bool ProbeHash(uint32_t signature, int depth, HASHENTRY* out)
{
    if (!HashTable)
        return false;
    if (bLog)
        Count(nHashProbes);
    HASHENTRY e;
    ReadSlot(HashTable[signature & (dwHashSize - 1)], &e);
    if (e.dwKey == signature && e.nHashDepth >= depth) {
        if (bLog)
            Count(nHashHits);
        *out = e;
        return true;
    }
    if (bLog && e.nBound == 0)
        Count(nHashZeroes);
    return false;
}

HASHENTRY HashSlotEntry(uint32_t index)
{
    HASHENTRY e;
    ReadSlot(HashTable[index], &e);
    return e;
}

// Whether a new result may take the slot: a deeper entry of another position
// gives way only to an exact score over a bound, or when it is stale.
static bool MayReplace(const HASHENTRY* slot, int depth, uint8_t bound, uint32_t signature)
{
    if (slot->dwKey == signature || slot->nHashDepth <= depth)
        return true;
    if (slot->nBound & HASH_EXACT)
        return slot->nHashDepth + slot->wAge + 10 < depth + nHashAge;
    if (slot->nBound & (HASH_UPPER | HASH_LOWER))
        return (bound & HASH_EXACT) != 0;
    return true;
}

void SaveHash(const CHESSMOVE* move, int depth, int score, uint8_t bound, int ply, uint32_t signature)
{
    if (!HashTable)
        return;
    if (bLog)
        Count(nHashSaves);
    HASHSLOT& slot = HashTable[signature & (dwHashSize - 1)];
    HASHENTRY e;
    ReadSlot(slot, &e);
    if (!MayReplace(&e, depth, bound, signature)) {
        if (bLog)
            Count(nHashBails);
        return;
    }
    // Mate scores are kept relative to the node that stores them.
    if (score > MATE_BOUND || score < -MATE_BOUND)
        score = score > 0 ? score + ply : score - ply;
    e.wAge = static_cast<uint16_t>(nHashAge);
    e.nHashDepth = static_cast<uint8_t>(depth);
    e.nValue = static_cast<int16_t>(score);
    e.dwKey = signature;
    e.nBound = bound;
    if (move) {
        e.wMoveFlags = move->wFlags;
        e.nMoveFrom = move->nFrom;
        e.nMoveTo = move->nTo;
    }
    WriteSlot(slot, e);
}
