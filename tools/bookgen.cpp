// SPDX-License-Identifier: GPL-3.0-or-later
// bookgen - builds the opening book files.
//
//   bookgen keys RANDOM1 RANDOM2
//       Writes the two key tables: 1120 little-endian 32-bit keys each, from
//       a fixed-seed generator, so every build writes the same bytes.
//   bookgen book OUT SOURCE VETTED [--pad] [--limit BYTES]
//       Builds a book from the opening lines in SOURCE (SAN, checked move by
//       move). A move is marked playable when its line, in coordinates up to
//       and including the move, is listed in VETTED. --pad appends one
//       padding record (the tournament book loader overwrites the last record
//       with its end marker); --limit fails when the file would be larger.
//   bookgen candidates SOURCE [--all]
//       Lists the moves that the vetting should look at: per position of the
//       tree, "FEN|path|move move ...", the path and moves in coordinates.
//       Without --all only the popular continuations are listed: the four
//       most played moves of a position among those that carry at least a
//       thirtieth of the lines through it.
//
// The tree is written depth-first; siblings go most played first (the number
// of source lines through a move), so the book's weights favour main lines.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "BookLines.h"
#include "book.h"

// A node of the opening tree: the move that leads to it and its replies.
struct NODE {
    BOOKMOVE move;
    int nLines;                  // source lines through this move
    std::vector<int> children;   // indices into tree, most played first after sorting
};

static std::vector<NODE> tree;   // tree[0] is the initial position

static int Fail(const std::string& why)
{
    fprintf(stderr, "bookgen: %s\n", why.c_str());
    return 1;
}

// SplitMix64 with a fixed seed; the upper half of each output is a key.
static uint64_t keyState = 0x426F656B54617271ull;  // "BoekTarq"

static uint32_t NextKey()
{
    uint64_t z = (keyState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

static int WriteKeys(const char* name1, const char* name2)
{
    std::set<uint32_t> used;
    const char* names[2] = {name1, name2};
    for (const char* name : names) {
        std::vector<unsigned char> bytes;
        for (int i = 0; i < BOEK_KEYS; i++) {
            uint32_t k;
            do
                k = NextKey();
            while (k == 0 || !used.insert(k).second);
            for (int b = 0; b < 4; b++)
                bytes.push_back(static_cast<unsigned char>(k >> (8 * b)));
        }
        FILE* f = fopen(name, "wb");
        if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
            return Fail(std::string(name) + ": cannot write");
    }
    return 0;
}

static void BuildTree(const std::vector<BOOKLINE>& lines)
{
    tree.assign(1, NODE{});
    for (const BOOKLINE& line : lines) {
        int node = 0;
        tree[0].nLines++;
        for (const BOOKMOVE& m : line) {
            int next = -1;
            for (int c : tree[node].children)
                if (tree[c].move.nFrom == m.nFrom && tree[c].move.nTo == m.nTo)
                    next = c;
            if (next < 0) {
                next = static_cast<int>(tree.size());
                tree.push_back(NODE{m, 0, {}});
                tree[node].children.push_back(next);
            }
            tree[next].nLines++;
            node = next;
        }
    }
    for (NODE& n : tree)
        std::stable_sort(n.children.begin(), n.children.end(),
                         [](int a, int b) { return tree[a].nLines > tree[b].nLines; });
}

static std::string Extend(const std::string& path, const BOOKMOVE& m)
{
    return path.empty() ? m.szCoord : path + " " + m.szCoord;
}

static void WriteNode(int node, const std::string& path, const std::set<std::string>& vetted,
                      std::vector<unsigned char>* out, int* playable)
{
    const std::vector<int>& ch = tree[node].children;
    for (size_t i = 0; i < ch.size(); i++) {
        const NODE& c = tree[ch[i]];
        std::string p = Extend(path, c.move);
        bool play = vetted.count(p) != 0;
        *playable += play;
        out->push_back(static_cast<unsigned char>(c.move.nFrom | (i + 1 == ch.size() ? 0x40 : 0) |
                                                  (c.children.empty() ? 0x80 : 0)));
        out->push_back(static_cast<unsigned char>(c.move.nTo | (play ? 0x40 : 0)));
        WriteNode(ch[i], p, vetted, out, playable);
    }
}

static int WriteBook(int argc, char** argv)
{
    if (argc < 5)
        return Fail("usage: bookgen book OUT SOURCE VETTED [--pad] [--limit BYTES]");
    bool pad = false;
    long limit = -1;
    for (int i = 5; i < argc; i++) {
        if (!strcmp(argv[i], "--pad"))
            pad = true;
        else if (!strcmp(argv[i], "--limit") && i + 1 < argc)
            limit = atol(argv[++i]);
        else
            return Fail(std::string("unknown option ") + argv[i]);
    }
    std::vector<BOOKLINE> lines;
    std::set<std::string> vetted;
    std::string why;
    if (!ReadBookLines(argv[3], &lines, &why) || !ReadVetted(argv[4], &vetted, &why))
        return Fail(why);
    for (const BOOKLINE& l : lines)
        if (l.size() > static_cast<size_t>(BOEK_MAX_LINE))
            return Fail(std::string(argv[3]) + ": a line longer than " + std::to_string(BOEK_MAX_LINE) + " moves");
    BuildTree(lines);
    std::vector<unsigned char> bytes;
    int playable = 0;
    WriteNode(0, "", vetted, &bytes, &playable);
    if (pad) {
        bytes.push_back(0xFF);
        bytes.push_back(0xFF);
    }
    if (limit >= 0 && static_cast<long>(bytes.size()) > limit)
        return Fail(std::string(argv[2]) + ": " + std::to_string(bytes.size()) + " bytes, more than " +
                    std::to_string(limit));
    FILE* f = fopen(argv[2], "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
        return Fail(std::string(argv[2]) + ": cannot write");
    printf("bookgen: %s: %zu lines, %zu moves, %d playable, %zu bytes\n", argv[2], lines.size(), tree.size() - 1,
           playable, bytes.size());
    return 0;
}

// Lists the positions and moves for the vetting, depth-first.
static void ListNode(int node, const std::string& path, uint8_t* board, int side, bool all)
{
    const std::vector<int>& ch = tree[node].children;
    std::vector<std::string> moves;
    for (size_t i = 0; i < ch.size(); i++) {
        const NODE& c = tree[ch[i]];
        if (all || (i < 4 && c.nLines * 30 >= tree[node].nLines))
            moves.push_back(c.move.szCoord);
    }
    if (!moves.empty()) {
        char fen[128];
        BoardToForsythe(board, side, 1, fen);
        printf("%s|%s|", fen, path.c_str());
        for (size_t i = 0; i < moves.size(); i++)
            printf(i ? " %s" : "%s", moves[i].c_str());
        printf("\n");
    }
    for (int c : ch) {
        // Replay the move on a copy: find it among the legal moves again.
        CHESSMOVE list[MAX_MOVES];
        uint16_t count = 0;
        GenerateOnlyLegalMoves(board, list, &count, side, 0);
        for (int i = 0; i < count; i++)
            if (CoordText(list[i]) == tree[c].move.szCoord) {
                BOARD next;
                memcpy(next, board, sizeof next);
                MakeMove(&list[i], next);
                ListNode(c, Extend(path, tree[c].move), next, OtherSide(side), all);
                break;
            }
    }
}

static int ListCandidates(int argc, char** argv)
{
    if (argc < 3)
        return Fail("usage: bookgen candidates SOURCE [--all]");
    bool all = argc > 3 && !strcmp(argv[3], "--all");
    std::vector<BOOKLINE> lines;
    std::string why;
    if (!ReadBookLines(argv[2], &lines, &why))
        return Fail(why);
    BuildTree(lines);
    BOARD board;
    uint8_t side;
    BookStart(board, &side);
    ListNode(0, "", board, side, all);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 4 && !strcmp(argv[1], "keys"))
        return WriteKeys(argv[2], argv[3]);
    if (argc >= 2 && !strcmp(argv[1], "book"))
        return WriteBook(argc, argv);
    if (argc >= 2 && !strcmp(argv[1], "candidates"))
        return ListCandidates(argc, argv);
    return Fail("usage: bookgen keys R1 R2 | book OUT SOURCE VETTED [--pad] [--limit N] | candidates SOURCE [--all]");
}
