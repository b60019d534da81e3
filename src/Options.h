// SPDX-License-Identifier: GPL-3.0-or-later
// Options.h - the engine's name and its options, in one table: the UCI option
// list and "setoption", the command line (hash=N, logfile=1, ...) and the
// usage text of --help all come from it.
#pragma once

#include <cstdint>

extern const char* szVersion;  // "Tarquen 0.83": banner, "myname", "id name", --version
extern const char* szInfo;     // the version's date, "(2/22/10)", shown in the banner

enum class OptionType : uint8_t { SPIN, CHECK, BUTTON };

// The options, in the order UCI lists them.
enum OptionId {
    OPT_HASH,
    OPT_THREADS,
    OPT_PONDER,
    OPT_OWNBOOK,
    OPT_CLEAR_HASH,
    OPT_LOG,
    OPT_KIBITZ,
    OPT_MULTIPV,
    OPT_LIMIT_STRENGTH,
    OPT_ELO,
    OPT_CHESS960,
    OPT_PLAY_ELO,
    OPT_SHOW_WDL,
    OPT_MOVE_OVERHEAD,
    OPTION_COUNT
};

struct OPTION {
    const char* name;     // UCI name; null for an option of the command line only
    const char* arg;      // command-line name ("hash" for hash=N); null for UCI only
    OptionType type;
    int32_t min, max, def;
    const char* unit;     // of a spin value, for messages ("MB")
    const char* help;     // --help's text for the command-line form
    // Puts a new value into effect (null: the value is only read where it is
    // used). notePrefix goes before any note it prints ("info string ").
    void (*apply)(int32_t value, const char* notePrefix);
    int32_t value;        // the current value
};

extern OPTION options[OPTION_COUNT];

inline int32_t OptionValue(OptionId id)
{
    return options[id].value;
}
// The option of this UCI name (case does not count), or null.
OPTION* FindOption(const char* name);
// Sets and applies a value (within the option's range; a button's is ignored).
void SetOptionValue(OPTION* option, int32_t value, const char* notePrefix);
// Reads the command line's option words (NAME=VALUE); a word that names no
// option is passed over. The values are kept, not applied: ApplyOptions does
// that when the engine starts.
void ReadOptionArguments(int argc, char** argv);
// Puts every command-line option's value into effect.
void ApplyOptions();
// The usage lines of the command-line options, for --help.
void PrintOptionUsage();
// The UCI options, a line each with type, range and default, for --help.
void PrintUciOptionUsage();
// The usage line's list: "[hash=N] [logfile=1] ...".
void PrintOptionSynopsis();
