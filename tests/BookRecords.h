// SPDX-License-Identifier: GPL-3.0-or-later
// BookRecords.h - small book files made by hand for the tests: records of
// the book format and key tables of a seeded generator.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

// Book square a1 = 0 .. h8 = 63 from its name.
inline int Sq(const char* name)
{
    return (name[1] - '1') * 8 + (name[0] - 'a');
}

// Flags of a record: LAST (last sibling) and END (the line ends) go into the
// from byte, PLAY (playable) into the to byte.
enum { LAST = 0x40, END = 0x80, PLAY = 0x40 };

// Appends one record: flags0 goes into the from byte, flags1 into the to byte.
inline void Rec(Bytes& b, const char* from, const char* to, int flags0, int flags1)
{
    b.push_back(static_cast<unsigned char>(Sq(from) | flags0));
    b.push_back(static_cast<unsigned char>(Sq(to) | flags1));
}

// A book whose only line is the playable move from-to; a tournament book
// ends in the padding record that its loader turns into the end marker.
inline Bytes OneMoveBook(const char* from, const char* to, bool tournament)
{
    Bytes b;
    Rec(b, from, to, END | LAST, PLAY);
    if (tournament)
        b.insert(b.end(), {0xFF, 0xFF});
    return b;
}

// count little-endian 32-bit keys from a SplitMix64 generator whose state
// *seed carries on from table to table.
inline Bytes KeyTable(int count, uint64_t* seed)
{
    Bytes b;
    for (int i = 0; i < count; i++) {
        uint64_t z = (*seed += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        for (int k = 0; k < 4; k++)
            b.push_back(static_cast<unsigned char>(z >> (8 * k)));
    }
    return b;
}

// Writes bytes as the file at path; false when it cannot be written.
inline bool WriteBytes(const std::string& path, const Bytes& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}
