// SPDX-License-Identifier: GPL-3.0-or-later
// Transposition table: its memory, probing by depth, the replacement rule, mate scores
// relative to the storing node, null-move stores, the logging counters, and
// slots written by several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Hash.h"
#include "Log.h"
#include "Platform.h"

namespace {

// Two signatures that share a slot of a 64-entry table, and one that does not.
constexpr uint32_t SIG_A = 0x12340105u;
constexpr uint32_t SIG_B = 0x56780205u;
constexpr uint32_t SIG_C = 0x9abc0306u;

class HashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dwHashSize = 64;
        ASSERT_NE(InitHash(), nullptr);
        nHashAge = 0;
        bLog = 0;
    }
    void TearDown() override
    {
        bLog = 0;
        CloseHash();
    }
    static bool Holds(uint32_t signature, int depth)
    {
        HASHENTRY e;
        return ProbeHash(signature, depth, &e);
    }
    static CHESSMOVE Move(int from, int to, int flags)
    {
        CHESSMOVE m{};
        m.nFrom = static_cast<uint8_t>(from);
        m.nTo = static_cast<uint8_t>(to);
        m.wFlags = static_cast<uint16_t>(flags);
        return m;
    }
};

TEST_F(HashTest, ProbeReturnsOnlyEntriesSearchedDeepEnough)
{
    EXPECT_FALSE(Holds(SIG_A, 0));
    CHESSMOVE m = Move(0x64, 0x44, 0);
    SaveHash(&m, 5, 120, HASH_EXACT, 2, SIG_A);
    for (int depth : {0, 4, 5}) {
        HASHENTRY e{};
        ASSERT_TRUE(ProbeHash(SIG_A, depth, &e)) << depth;
        EXPECT_EQ(e.dwKey, SIG_A);
        EXPECT_EQ(e.nHashDepth, 5);
        EXPECT_EQ(e.nValue, 120);
        EXPECT_EQ(e.nBound, HASH_EXACT);
        EXPECT_EQ(e.nMoveFrom, 0x64);
        EXPECT_EQ(e.nMoveTo, 0x44);
    }
    // A probe that finds nothing leaves the caller's record alone.
    HASHENTRY untouched{};
    untouched.nValue = 77;
    EXPECT_FALSE(ProbeHash(SIG_A, 6, &untouched));
    EXPECT_EQ(untouched.nValue, 77);
    EXPECT_FALSE(Holds(SIG_B, 0)) << "same slot, other position";
    EXPECT_FALSE(Holds(SIG_C, 0));
    ClearHash();
    EXPECT_FALSE(Holds(SIG_A, 0));
}

// An entry of another position that was searched deeper sits in the slot.
TEST_F(HashTest, ReplacementRule)
{
    struct Case {
        const char* name;
        uint8_t oldBound;
        int oldDepth;
        int ageAtNewStore;  // nHashAge when the new result comes (old stored at 0)
        uint8_t newBound;
        int newDepth;
        uint32_t newSig;
        bool replaced;
    };
    const Case cases[] = {
        {"bound kept against a bound", HASH_UPPER, 8, 0, HASH_LOWER, 3, SIG_B, false},
        {"lower kept against an upper", HASH_LOWER, 8, 0, HASH_UPPER, 3, SIG_B, false},
        {"bound gives way to exact", HASH_LOWER, 8, 0, HASH_EXACT, 3, SIG_B, true},
        {"exact kept while young", HASH_EXACT, 8, 0, HASH_EXACT, 3, SIG_B, false},
        {"exact kept at the age limit", HASH_EXACT, 8, 15, HASH_LOWER, 3, SIG_B, false},
        {"exact gives way when stale", HASH_EXACT, 8, 16, HASH_LOWER, 3, SIG_B, true},
        {"no bound bits: replaced", 0, 8, 0, HASH_UPPER, 3, SIG_B, true},
        {"equal depth: replaced", HASH_EXACT, 5, 0, HASH_UPPER, 5, SIG_B, true},
        {"same position, shallower: replaced", HASH_EXACT, 8, 0, HASH_UPPER, 1, SIG_A, true},
    };
    for (const Case& c : cases) {
        ClearHash();
        nHashAge = 0;
        CHESSMOVE oldMove = Move(1, 2, 0);
        SaveHash(&oldMove, c.oldDepth, 11, c.oldBound, 0, SIG_A);
        nHashAge = static_cast<int16_t>(c.ageAtNewStore);
        CHESSMOVE newMove = Move(3, 4, 0);
        SaveHash(&newMove, c.newDepth, 22, c.newBound, 0, c.newSig);
        HASHENTRY e{};
        const bool found = ProbeHash(c.newSig, 0, &e);
        if (c.replaced) {
            ASSERT_TRUE(found) << c.name;
            EXPECT_EQ(e.nValue, 22) << c.name;
            EXPECT_EQ(e.nBound, c.newBound) << c.name;
            EXPECT_EQ(e.nHashDepth, c.newDepth) << c.name;
            EXPECT_EQ(e.wAge, c.ageAtNewStore) << c.name;
            EXPECT_EQ(e.nMoveFrom, 3) << c.name;
        } else {
            EXPECT_FALSE(found) << c.name;
            HASHENTRY old{};
            ASSERT_TRUE(ProbeHash(SIG_A, 0, &old)) << c.name;
            EXPECT_EQ(old.nValue, 11) << c.name;
            EXPECT_EQ(old.nMoveFrom, 1) << c.name;
        }
    }
}

TEST_F(HashTest, MateScoresAreHeldRelativeToTheStoringNode)
{
    struct Case {
        int score, ply, stored;
    };
    const Case cases[] = {
        {MATE - 5, 3, 32765},     // mate in 5 plies from the root, stored 3 plies down
        {5 - MATE, 3, -32765},    // being mated
        {300, 7, 300},            // ordinary scores unchanged
        {-300, 7, -300},
        {MATE_BOUND, 4, MATE_BOUND},  // the bound itself is no mate score
        {MATE_BOUND + 1, 4, MATE_BOUND + 5},
    };
    for (const Case& c : cases) {
        ClearHash();
        SaveHash(nullptr, 2, c.score, HASH_EXACT, c.ply, SIG_C);
        HASHENTRY e{};
        ASSERT_TRUE(ProbeHash(SIG_C, 2, &e));
        EXPECT_EQ(e.nValue, c.stored) << c.score << " at ply " << c.ply;
    }
}

TEST_F(HashTest, NullMoveStoreKeepsTheSlotsMove)
{
    CHESSMOVE m = Move(0x14, 0x34, MF_CAPTURE);
    SaveHash(&m, 3, 50, HASH_LOWER, 0, SIG_A);
    SaveHash(nullptr, 4, -70, HASH_UPPER, 0, SIG_B);
    HASHENTRY e{};
    ASSERT_TRUE(ProbeHash(SIG_B, 4, &e));
    EXPECT_EQ(e.nValue, -70);
    EXPECT_EQ(e.nMoveFrom, 0x14);
    EXPECT_EQ(e.nMoveTo, 0x34);
    EXPECT_EQ(e.wMoveFlags, MF_CAPTURE);
}

TEST_F(HashTest, CountersMoveOnlyWhileLogging)
{
    const int saves = nHashSaves, probes = nHashProbes, zeroes = nHashZeroes, hits = nHashHits;
    SaveHash(nullptr, 1, 0, HASH_EXACT, 0, SIG_A);
    Holds(SIG_A, 0);
    Holds(SIG_C, 0);
    EXPECT_EQ(nHashSaves, saves);
    EXPECT_EQ(nHashProbes, probes);
    EXPECT_EQ(nHashZeroes, zeroes);
    bLog = 1;  // no log file is open: the counters move, nothing is written
    Holds(SIG_A, 0);
    Holds(SIG_C, 0);
    SaveHash(nullptr, 9, 0, HASH_EXACT, 0, SIG_B);  // deeper exact over exact: replaced
    SaveHash(nullptr, 1, 0, HASH_LOWER, 0, SIG_A);  // refused against the deeper exact
    EXPECT_EQ(nHashProbes, probes + 2);
    EXPECT_EQ(nHashHits, hits + 1);
    EXPECT_EQ(nHashZeroes, zeroes + 1);
    EXPECT_EQ(nHashSaves, saves + 2);
}

// Two writers of one slot may leave words of both their entries in it: such a
// slot is the entry of neither position.
TEST_F(HashTest, ASlotMixingTwoEntriesWordsIsNoEntry)
{
    HASHSLOT& slot = HashTable[SIG_A & (dwHashSize - 1)];
    ASSERT_EQ(&slot, &HashTable[SIG_B & (dwHashSize - 1)]);
    uint32_t a[4], b[4];
    CHESSMOVE moveA = Move(0x11, 0x22, 0);
    SaveHash(&moveA, 8, 11, HASH_EXACT, 0, SIG_A);
    for (int k = 0; k < 4; k++)
        a[k] = slot.words[k].load();
    nHashAge = 3;
    CHESSMOVE moveB = Move(0x33, 0x44, MF_CAPTURE);
    SaveHash(&moveB, 9, -22, HASH_LOWER, 0, SIG_B);
    for (int k = 0; k < 4; k++) {
        b[k] = slot.words[k].load();
        ASSERT_NE(a[k], b[k]) << "word " << k << " differs between the entries";
    }
    // Bit k of fromA: word k is A's. All from A or all from B is that entry.
    for (unsigned fromA = 0; fromA < 16; fromA++) {
        for (int k = 0; k < 4; k++)
            slot.words[k].store((fromA >> k & 1) ? a[k] : b[k]);
        HASHENTRY e{};
        EXPECT_EQ(ProbeHash(SIG_A, 0, &e), fromA == 15) << fromA;
        EXPECT_EQ(ProbeHash(SIG_B, 0, &e), fromA == 0) << fromA;
    }
}

// Threads storing and probing distinct positions in a table of a few slots,
// every entry's data made from its signature (and of one depth, so that each
// store takes its slot): a probe that finds an entry
// finds that position's own, and the counters miss no one's count.
TEST(HashThreads, ProbesFindOnlyTheirOwnPositionsEntries)
{
    constexpr int DEPTH = 5;
    struct Stored {
        static CHESSMOVE MoveOf(uint32_t sig)
        {
            CHESSMOVE m{};
            m.nFrom = static_cast<uint8_t>(sig & 0x77);
            m.nTo = static_cast<uint8_t>(sig >> 8 & 0x77);
            m.wFlags = static_cast<uint16_t>(sig >> 16);
            return m;
        }
        static int ScoreOf(uint32_t sig) { return static_cast<int>(sig % 20001) - 10000; }
        static uint8_t BoundOf(uint32_t sig) { return (sig & 0x100000) ? HASH_EXACT : HASH_LOWER; }
        static bool Matches(uint32_t sig, const HASHENTRY& e)
        {
            const CHESSMOVE m = MoveOf(sig);
            return e.dwKey == sig && e.nValue == ScoreOf(sig) && e.nHashDepth == DEPTH &&
                   e.nBound == BoundOf(sig) && e.nMoveFrom == m.nFrom && e.nMoveTo == m.nTo &&
                   e.wMoveFlags == m.wFlags;
        }
    };
    constexpr int THREADS = 4, SIGNATURES = 32, ROUNDS = 500000;
    dwHashSize = 2;
    ASSERT_NE(InitHash(), nullptr);
    nHashAge = 0;
    bLog = 1;  // no log file is open: the counters move, nothing is written
    const int saves = nHashSaves, probes = nHashProbes, hits = nHashHits;
    struct Tally {
        int found = 0, wrong = 0;
    };
    std::vector<Tally> tally(THREADS);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([t, &tally, &ready] {
            ready.fetch_add(1);
            while (ready.load() < THREADS)  // all start together
                std::this_thread::yield();
            for (int i = 0; i < ROUNDS; i++) {
                // Thread t's positions: 32 signatures of its own.
                const uint32_t sig = (static_cast<uint32_t>(t * SIGNATURES + i % SIGNATURES) + 1) * 0x9e3779b1u;
                const CHESSMOVE m = Stored::MoveOf(sig);
                SaveHash(&m, DEPTH, Stored::ScoreOf(sig), Stored::BoundOf(sig), 0, sig);
                // Found unless another thread's store came between.
                HASHENTRY e;
                if (ProbeHash(sig, 0, &e)) {
                    tally[t].found++;
                    if (!Stored::Matches(sig, e))
                        tally[t].wrong++;
                }
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    bLog = 0;
    int found = 0;
    for (int t = 0; t < THREADS; t++) {
        EXPECT_EQ(tally[t].wrong, 0) << "thread " << t << " of " << tally[t].found << " found";
        found += tally[t].found;
    }
    EXPECT_EQ(nHashSaves.load(), saves + THREADS * ROUNDS);
    EXPECT_EQ(nHashProbes.load(), probes + THREADS * ROUNDS);
    EXPECT_EQ(nHashHits.load(), hits + found);
    CloseHash();
}

TEST(HashSize, ZeroOrUnevenSizeStillGivesAUsableTable)
{
    for (uint32_t size : {0u, 1u, 100u}) {
        dwHashSize = size;
        ASSERT_NE(InitHash(), nullptr);
        EXPECT_NE(dwHashSize, 0u);
        EXPECT_EQ(dwHashSize & (dwHashSize - 1), 0u) << size;
        SaveHash(nullptr, 1, 5, HASH_EXACT, 0, 0xffffffffu);
        HASHENTRY e{};
        ASSERT_TRUE(ProbeHash(0xffffffffu, 1, &e));
        EXPECT_EQ(e.nValue, 5);
        CloseHash();
    }
}

// Table memory comes zeroed and whole: a size that is not a whole number of
// huge pages, and the smallest tables, which are not rounded up to one.
TEST(HashSize, TableMemoryIsZeroedWholeAndHugePageAligned)
{
    constexpr size_t HUGE_PAGE = size_t(2) << 20;
    for (size_t bytes : {size_t(16), size_t(65536), HUGE_PAGE, HUGE_PAGE + 4096, 3 * HUGE_PAGE}) {
        for (int round = 0; round < 2; round++) {  // the second table reuses the first one's place
            auto* table = static_cast<unsigned char*>(AllocTable(bytes));
            ASSERT_NE(table, nullptr) << bytes;
#ifndef _WIN32
            if (bytes >= HUGE_PAGE) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % HUGE_PAGE, 0u) << bytes;
            }
#endif
            EXPECT_EQ(table[0] | table[bytes / 2] | table[bytes - 1], 0) << bytes;
            std::memset(table, 0xAB, bytes);  // every byte asked for is there
            FreeTable(table, bytes);
        }
    }
}

TEST(HashSize, NoTableMeansNoEntries)
{
    ASSERT_EQ(HashTable, nullptr);
    SaveHash(nullptr, 1, 5, HASH_EXACT, 0, SIG_A);
    HASHENTRY e;
    EXPECT_FALSE(ProbeHash(SIG_A, 0, &e));
    ClearHash();
}

}  // namespace
