// SPDX-License-Identifier: GPL-3.0-or-later
// Uci.h - the UCI conversation: the same engine (game record, book, clock
// and search) as the xboard driver, spoken to in the Universal Chess
// Interface. The driver hands it every line once the first line was "uci".
#pragma once

#include <cstddef>

// A UCI line may carry a whole game ("position startpos moves ..."): lines
// up to this many bytes are read whole; a longer one is dropped with a word.
constexpr size_t UCI_LINE_SIZE = 1u << 18;
extern char uciLine[UCI_LINE_SIZE];  // the last UCI input line

// Reads the next line into uciLine (ends the process at the end of input).
// False for a line that was too long and has been dropped.
bool UciReadLine();
// Handles the command in uciLine (its first word in command).
void UciCommand();
// The search's line at the root as an "info" line.
void UciPrintPV(int score, const char* marker);
