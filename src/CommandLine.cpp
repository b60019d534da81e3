// SPDX-License-Identifier: GPL-3.0-or-later
// CommandLine.cpp - --help, --version and bench from the command line.
#include "CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Bench.h"
#include "DataFiles.h"
#include "Options.h"
#include "book.h"

// Handles the requests that end the program before the engine starts, and hands other arguments to
// the option reader. RunCommandLine decides: bench counts only as the first argument, then all
// arguments are scanned for help, version or an unknown dash option. PrintUsage shows the data
// folders as they stand, so LookBesideExecutable must have run before for them to be listed.
static void PrintUsage()
{
    printf("Usage: tarquen ");
    PrintOptionSynopsis();
    printf("\n"
           "       tarquen bench [DEPTH]\n"
           "       tarquen --help | --version\n"
           "\n"
           "A chess engine for xboard/WinBoard, cutechess, Arena and other GUIs that speak\n"
           "the xboard protocol over standard input and output. Started in a console it\n"
           "reads typed commands: new, e2e4, go, force, undo, setboard FEN, analyze,\n"
           "exit, perft N, eval, quit.\n"
           "\n"
           "It speaks UCI instead when the first line it reads is \"uci\" (cutechess\n"
           "proto=uci, Arena, Banksia, Nibbler, En Croissant, python-chess), with the\n"
           "options (setoption name NAME value VALUE):\n");
    PrintUciOptionUsage();
    printf("\n");
    PrintOptionUsage();
    printf("  bench [DEPTH]  search the bench positions to DEPTH (default %d); the last\n"
           "                 line is \"<nodes> nodes <speed> nps\"\n"
           "  --help         print this help and exit\n"
           "  --version      print the version and exit\n"
           "\n"
           "The book files (random1.bin, random2.bin, mainbook.bin, tourbook.bin) are\n"
           "looked for in this order:\n"
           "  the working directory\n",
           BENCH_DEFAULT_DEPTH);
    for (int i = 0; i < DataFolderCount(); i++)
        printf("  %s\n", DataFolder(i));
    char folder[DATA_PATH_SIZE];
    // The flag travels with the folder because an empty name alone is ambiguous: FindDataFolder
    // leaves it empty both for the working directory and for no match.
    bool found = FindBookFolder(folder, sizeof folder);
    printf("All four come from the first folder that holds mainbook.bin: %s\n", BookFolderName(found, folder));
}

static void PrintVersion()
{
    printf("%s\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n",
           szVersion);
}

// Returns the exit status: 0 when done, 1 when RunBench fails, 2 for wrong usage. argv[1] is the
// word bench itself, so a depth makes argc 3.
static int Bench(int argc, char** argv)
{
    int depth = BENCH_DEFAULT_DEPTH;
    if (argc > 3) {
        fprintf(stderr, "tarquen: bench takes at most one argument, the depth\n");
        return 2;
    }
    if (argc == 3) {
        char* end = nullptr;
        long d = strtol(argv[2], &end, 10);
        // Refuses text without digits ("abc"), trailing characters ("5x") and values out of range.
        // A number too large for long comes back as the largest long and fails the upper bound, so
        // the cast below cannot lose anything.
        if (end == argv[2] || *end || d < 1 || d > 30) {
            fprintf(stderr, "tarquen: bench depth must be a number from 1 to 30, not \"%s\"\n", argv[2]);
            return 2;
        }
        depth = static_cast<int>(d);
    }
    BenchResult r;
    if (!RunBench(depth, &r))
        return 1;
    printf("%llu nodes %llu nps\n", static_cast<unsigned long long>(r.nodes),
           static_cast<unsigned long long>(BenchSpeed(r)));
    return 0;
}

bool RunCommandLine(int argc, char** argv, int* status)
{
    *status = 0;
    if (argc < 2)
        return false;
    const char* first = argv[1];
    // Tested before the scan, so "bench --help" reaches Bench and is refused as a depth with
    // status 2.
    if (!strcmp(first, "bench")) {
        *status = Bench(argc, argv);
        return true;
    }
    // No option takes effect until every argument has passed: "hash=64 --help" prints the help and
    // leaves the hash setting alone. The first match from the left decides.
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            PrintUsage();
            return true;
        }
        if (!strcmp(arg, "--version")) {
            PrintVersion();
            return true;
        }
        // Only words with a leading dash are refused here; others go on to ReadOptionArguments.
        if (arg[0] == '-') {
            fprintf(stderr, "tarquen: unknown option %s (tarquen --help lists the options)\n", arg);
            *status = 2;
            return true;
        }
    }
    ReadOptionArguments(argc, argv);
    return false;
}
