// SPDX-License-Identifier: GPL-3.0-or-later
// Options.cpp - the options table and what puts each option into effect.
#include "Options.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Game.h"
#include "Hash.h"
#include "Log.h"
#include "Strength.h"

const char* szVersion = "Tarquen 0.83";
const char* szInfo = "(2/22/10)";

// A new table size, keeping the old one when there is no memory for it. Before
// the engine has its table, only the size to allocate changes.
static void ApplyHash(int32_t megabytes, const char* notePrefix)
{
    uint32_t entries = HashEntriesFor(megabytes);
    if (!HashTable) {
        dwHashSize = entries;
        return;
    }
    if (entries == dwHashSize)
        return;
    uint32_t old = dwHashSize;
    CloseHash();
    dwHashSize = entries;
    if (InitHash(notePrefix))
        return;
    Say("%sno memory for a hash table of %ld MB: the old size stays\n", notePrefix, static_cast<long>(megabytes));
    dwHashSize = old;
    InitHash(notePrefix);
}

static void ApplyClearHash(int32_t, const char*)
{
    ClearHash();
}

static void ApplyLog(int32_t on, const char*)
{
    if (on && !logfile)
        OpenLog();
    else if (!on && logfile)
        CloseLog();
}

// elo=N on the command line: the engine starts limited to that rating, in
// either conversation (a UCI GUI may still switch the limit off).
static void ApplyPlayElo(int32_t elo, const char*)
{
    if (elo == 0)
        return;
    options[OPT_LIMIT_STRENGTH].value = 1;
    options[OPT_ELO].value = elo;
}

// The search threads: the search driving reads the count when a search starts.
static void ApplyThreads(int32_t threads, const char*)
{
    nSearchThreads = threads;
}

static void ApplyMoveOverhead(int32_t ms, const char*)
{
    nMoveOverhead = ms;
}

// Castling written and read as the king taking its rook, positions in either FEN style.
static void ApplyChess960(int32_t on, const char*)
{
    bChess960 = on;
}

OPTION options[OPTION_COUNT] = {
    {"Hash", "hash", OptionType::SPIN, MIN_HASH_MB, MAX_HASH_MB, DEFAULT_HASH_MB, "MB",
     "transposition table of N megabytes (1 to 4095, rounded to\n"
     "a power of two; default 128)",
     ApplyHash, DEFAULT_HASH_MB},
    {"Threads", "threads", OptionType::SPIN, 1, MAX_SEARCH_THREADS, 1, nullptr,
     "search with N threads (1 to 256, default 1)", ApplyThreads, 1},
    {"Ponder", nullptr, OptionType::CHECK, 0, 1, 0, nullptr, nullptr, nullptr, 0},
    {"OwnBook", nullptr, OptionType::CHECK, 0, 1, 1, nullptr, nullptr, nullptr, 1},
    {"Clear Hash", nullptr, OptionType::BUTTON, 0, 0, 0, nullptr, nullptr, ApplyClearHash, 0},
    {"Log", "logfile", OptionType::CHECK, 0, 1, 0, nullptr,
     "write the conversation to logs/Tarquen-<seconds>.log in the\n"
     "working directory",
     ApplyLog, 0},
    {nullptr, "kibitz", OptionType::CHECK, 0, 1, 0, nullptr, "also send the thinking lines as \"tellics kibitz\"",
     nullptr, 0},
    {"MultiPV", nullptr, OptionType::SPIN, 1, MAX_LINES, 1, nullptr, nullptr, nullptr, 1},
    {"UCI_LimitStrength", nullptr, OptionType::CHECK, 0, 1, 0, nullptr, nullptr, nullptr, 0},
    {"UCI_Elo", nullptr, OptionType::SPIN, MIN_LEVEL_ELO, MAX_LEVEL_ELO, 1500, nullptr, nullptr, nullptr, 1500},
    {"UCI_Chess960", nullptr, OptionType::CHECK, 0, 1, 0, nullptr, nullptr, ApplyChess960, 0},
    // Its value 0 (below the range) stands for "not given": full strength.
    {nullptr, "elo", OptionType::SPIN, MIN_LEVEL_ELO, MAX_LEVEL_ELO, 0, nullptr,
     "play game moves at about this rating (600 to 2100 Elo on the\n"
     "CCRL blitz scale) instead of full strength",
     ApplyPlayElo, 0},
    // "wdl W D L" beside each score of the UCI conversation's info lines.
    {"UCI_ShowWDL", nullptr, OptionType::CHECK, 0, 1, 0, nullptr, nullptr, nullptr, 0},
    // Milliseconds off the clock for the moves' transit (lichess-bot and GUIs
    // set it). A command-line name is a word without blanks, and no
    // convention gives this option one: it is set through UCI only.
    {"Move Overhead", nullptr, OptionType::SPIN, 0, 5000, 0, "ms", nullptr, ApplyMoveOverhead, 0},
};

OPTION* FindOption(const char* name)
{
    for (OPTION& o : options)
        if (o.name && !strcasecmp(o.name, name))
            return &o;
    return nullptr;
}

// The nearest value of the option's range.
static int32_t WithinRange(const OPTION& option, long value)
{
    return value < option.min ? option.min : value > option.max ? option.max : static_cast<int32_t>(value);
}

void SetOptionValue(OPTION* option, int32_t value, const char* notePrefix)
{
    if (option->type != OptionType::BUTTON)
        option->value = WithinRange(*option, value);
    if (option->apply)
        option->apply(option->value, notePrefix);
}

// The value of a command-line word NAME=VALUE: a spin takes the digits it
// starts with (none is 0), a check is on for "1" and otherwise left as it is.
static void ReadArgument(OPTION* option, const char* value)
{
    if (option->type == OptionType::SPIN) {
        long n = 0;
        for (const char* p = value; *p >= '0' && *p <= '9' && n < 100000; p++)
            n = n * 10 + (*p - '0');
        option->value = WithinRange(*option, n);
    } else if (option->type == OptionType::CHECK && value[0] == '1') {
        option->value = 1;
    }
}

void ReadOptionArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
        for (OPTION& o : options) {
            size_t n = o.arg ? strlen(o.arg) : 0;
            if (n && !strncmp(argv[i], o.arg, n) && argv[i][n] == '=')
                ReadArgument(&o, argv[i] + n + 1);
        }
}

void ApplyOptions()
{
    for (OPTION& o : options)
        if (o.arg && o.apply)
            o.apply(o.value, "");
}

// The placeholder of an option's value in the usage text.
static const char* ArgumentForm(const OPTION& o)
{
    return o.type == OptionType::SPIN ? "N" : "1";
}

void PrintOptionSynopsis()
{
    const char* separator = "";
    for (const OPTION& o : options)
        if (o.arg) {
            printf("%s[%s=%s]", separator, o.arg, ArgumentForm(o));
            separator = " ";
        }
}

void PrintUciOptionUsage()
{
    for (const OPTION& o : options) {
        if (!o.name)
            continue;
        if (o.type == OptionType::SPIN)
            printf("  %-14s %d to %d%s%s, default %d\n", o.name, o.min, o.max, o.unit ? " " : "", o.unit ? o.unit : "",
                   o.def);
        else if (o.type == OptionType::CHECK)
            printf("  %-14s true or false, default %s\n", o.name, o.def ? "true" : "false");
        else
            printf("  %-14s a button\n", o.name);
    }
}

void PrintOptionUsage()
{
    for (const OPTION& o : options) {
        if (!o.arg)
            continue;
        char form[32];
        snprintf(form, sizeof form, "%s=%s", o.arg, ArgumentForm(o));
        printf("  %-14s ", form);
        for (const char* p = o.help; *p; p++) {
            putchar(*p);
            if (*p == '\n')
                printf("%17s", "");
        }
        putchar('\n');
    }
}
