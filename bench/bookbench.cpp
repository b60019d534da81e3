// SPDX-License-Identifier: GPL-3.0-or-later
// bookbench - time per FIND_OPENING on the shipped books.
//
//   bookbench [FOLDER] [ROUNDS]
// Run from the folder that holds the book files (the build folder) or name it.
// Prints, per position, the microseconds of one lookup with the tournament
// book and with the main book alone (the tournament book emptied).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "book.h"

static const char* const positions[][2] = {
    {"initial position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
    {"after 1.e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},
    {"Ruy Lopez, 5.O-O", "r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 b kq -"},
    {"King's Indian, 9.Ne1", "r1bq1rk1/ppp1npbp/3p1np1/3Pp3/2P1P3/2N5/PP2BPPP/R1BQNRK1 b - -"},
    {"not in any book", "4k3/8/8/8/8/8/8/4K2R w K -"},
};

static double MicrosPerLookup(const char* fen, int rounds, char* move)
{
    strcpy(EPD, fen);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
        FIND_OPENING();
    auto us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    snprintf(move, 40, "%s%s", FROM[0] ? FROM : "-", TO);
    return us / rounds;
}

int main(int argc, char** argv)
{
    if (argc > 1 && chdir(argv[1]) != 0) {
        fprintf(stderr, "bookbench: no folder %s\n", argv[1]);
        return 1;
    }
    int rounds = argc > 2 ? atoi(argv[2]) : 200;
    if (rounds < 1)
        rounds = 1;
    INITIALIZE();
    if (ERR) {
        fprintf(stderr, "bookbench: key files missing (ERR %d)\n", ERR);
        return 1;
    }
    unsigned char gb0 = _GB[0], gb1 = _GB[1];
    printf("%-24s %14s %14s\n", "position", "with tour us", "main only us");
    double worst = 0;
    for (auto& p : positions) {
        char m1[40], m2[40];
        _GB[0] = gb0;
        _GB[1] = gb1;
        double a = MicrosPerLookup(p[1], rounds, m1);
        _GB[0] = 0xFF;
        _GB[1] = 0xFF;
        double b = MicrosPerLookup(p[1], rounds, m2);
        if (ERR) {
            fprintf(stderr, "bookbench: lookup failed (ERR %d)\n", ERR);
            return 1;
        }
        printf("%-24s %9.1f %-4s %9.1f %-4s\n", p[0], a, m1, b, m2);
        worst = a > worst ? a : worst;
        worst = b > worst ? b : worst;
    }
    printf("slowest lookup: %.3f ms (%d rounds each)\n", worst / 1000, rounds);
    return 0;
}
