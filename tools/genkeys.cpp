// SPDX-License-Identifier: GPL-3.0-or-later
// genkeys - writes src/HashKeys.inc, the signature key tables.
//
// Eight keys are fixed by the engine's design (the side keys, the first and
// last piece, en-passant and castle keys); the other 842 come from SplitMix64
// with the seed below. Every key is checked non-zero and distinct, and piece
// keys are masked to 31 bits. Run once; the output is committed:
//   genkeys > src/HashKeys.inc
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

static uint64_t state = 0x54617271756E2Aull;  // fixed seed: "Tarqun*"

static uint32_t Next()
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
}

static std::set<uint32_t> used;

static uint32_t Fresh(uint32_t mask)
{
    for (;;) {
        uint32_t k = Next() & mask;
        if (k != 0 && used.insert(k).second)
            return k;
    }
}

static void Fixed(uint32_t k)
{
    if (!used.insert(k).second) {
        fprintf(stderr, "duplicate fixed key %08x\n", k);
        exit(1);
    }
}

int main()
{
    uint32_t p[12][64], ep[64], stm[2] = {0x270d1cb6u, 0x9af4e385u}, cs[16];
    for (uint32_t k : {stm[0], stm[1], 0x015a0082u, 0x52f47c73u, 0x6c117f6fu, 0x4a3ceec9u, 0x732dfe80u, 0xfde46c08u})
        Fixed(k);
    for (int i = 0; i < 12; i++)
        for (int s = 0; s < 64; s++)
            p[i][s] = (i == 0 && s == 0) ? 0x015a0082u : (i == 11 && s == 63) ? 0x52f47c73u : Fresh(0x7FFFFFFFu);
    for (int s = 0; s < 64; s++)
        ep[s] = s == 0 ? 0x6c117f6fu : s == 63 ? 0x4a3ceec9u : Fresh(0xFFFFFFFFu);
    for (int c = 0; c < 16; c++)
        cs[c] = c == 0 ? 0x732dfe80u : c == 15 ? 0xfde46c08u : Fresh(0xFFFFFFFFu);
    if (used.size() != 850) {
        fprintf(stderr, "expected 850 distinct keys, got %zu\n", used.size());
        return 1;
    }

    printf("// SPDX-License-Identifier: GPL-3.0-or-later\n");
    printf("// Signature keys, written by tools/genkeys.cpp; do not edit by hand.\n\n");
    printf("const uint32_t aPArray[12][64] = {\n");
    for (int i = 0; i < 12; i++) {
        printf("    {");
        for (int s = 0; s < 64; s++)
            printf("%s0x%08xu%s", s % 8 == 0 ? "\n        " : "", p[i][s], s < 63 ? ", " : "");
        printf("},\n");
    }
    printf("};\n\nconst uint32_t aEPArray[64] = {");
    for (int s = 0; s < 64; s++)
        printf("%s0x%08xu%s", s % 8 == 0 ? "\n    " : "", ep[s], s < 63 ? ", " : "");
    printf("};\n\nconst uint32_t aSTMArray[2] = {0x%08xu, 0x%08xu};\n\nconst uint32_t aCSArray[16] = {", stm[0], stm[1]);
    for (int c = 0; c < 16; c++)
        printf("%s0x%08xu%s", c % 8 == 0 ? "\n    " : "", cs[c], c < 15 ? ", " : "");
    printf("};\n");
    return 0;
}
